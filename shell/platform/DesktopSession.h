#pragma once

#include "shell/platform/GlobalShortcuts.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold {

// Which kind of graphical session the program runs in, read once at start-up from the
// environment; every desktop service picks its backend from it.
struct DesktopSession {
    enum class Kind { X11, Wayland, None };
    enum class Desktop { Gnome, Plasma, Sway, Other };

    Kind kind = Kind::None;
    Desktop desktop = Desktop::Other;
    bool x11Display = false;       // DISPLAY names one (on Wayland: Xwayland)
    bool waylandDisplay = false;   // WAYLAND_DISPLAY names one
    bool qtPlatformChosen = false; // the user set QT_QPA_PLATFORM
    // Tests (and users with an odd setup) name a backend instead of the detected one.
    std::optional<std::string> idleOverride;     // WRENFOLD_IDLE_BACKEND
    std::optional<std::string> shortcutOverride; // WRENFOLD_SHORTCUT_BACKEND
};

// A variable of the environment; nothing when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// XDG_SESSION_TYPE says the kind; without it (a program started outside a login session)
// WAYLAND_DISPLAY, then DISPLAY. The desktop is the first of XDG_CURRENT_DESKTOP's names
// that we know (SWAYSOCK also marks sway, which sets no desktop name itself).
[[nodiscard]] DesktopSession readDesktopSession(const EnvironmentLookup& environment);
// The same, from this process's environment.
[[nodiscard]] DesktopSession currentDesktopSession();

// How the session is named in messages: "GNOME Wayland session", "X11 session", ...
[[nodiscard]] std::string describeSession(const DesktopSession& session);

// Where the seconds since the last input come from, best first.
enum class IdleBackend {
    X11ScreenSaver,    // MIT-SCREEN-SAVER: X11 sessions only; Xwayland has no such counter
    MutterIdleMonitor, // org.gnome.Mutter.IdleMonitor over D-Bus
    WaylandIdle,       // ext_idle_notifier_v1, else org_kde_kwin_idle
};
struct IdleChoice {
    std::vector<IdleBackend> candidates; // tried in order; empty: none can work here
    std::string why;                     // when empty: why no backend can
};
[[nodiscard]] IdleChoice chooseIdleBackends(const DesktopSession& session);

enum class ShortcutBackend {
    X11Grabs,     // key grabs: on Xwayland they would fire only while an X11 window has the focus
    KGlobalAccel, // org.kde.kglobalaccel, which KWin hosts
    None,         // the desktop lets no program take a global shortcut
};
[[nodiscard]] ShortcutBackend chooseShortcutBackend(const DesktopSession& session);

// Why no shortcut can be registered here and what the user can do instead: bind the keys to
// `command` (the command-line action that does what the shortcut does) in the desktop's own
// settings. For the one standard-error line.
[[nodiscard]] std::string shortcutUnavailableReason(const DesktopSession& session,
                                                    const GlobalShortcuts::Combination& combination,
                                                    const std::string& command);

// The Qt platform to run on, when the program should choose one: xcb through Xwayland on a
// Wayland session (a popover can place itself, stay above and keep out of the task bar only
// there), unless the user chose one.
[[nodiscard]] std::optional<std::string> preferredQtPlatform(const DesktopSession& session);

} // namespace wrenfold
