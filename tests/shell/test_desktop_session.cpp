/*
 * Checks how environment variables alone decide what the shell uses on a desktop: the session's
 * description, the idle backends to try, the shortcut backend and the Qt platform. Each case
 * builds a made-up environment, turns it into a DesktopSession through sessionOf and puts the
 * decision functions to it, so no display or desktop service is needed. The later tests cover the
 * texts given when no backend fits, compared as whole strings, so a change of wording has to be
 * made here too.
 */
#include "shell/platform/DesktopSession.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace wrenfold {
namespace {

using Env = std::map<std::string, std::string>;

// Feeds the reader from the map instead of the process environment, so variables of the machine
// running the tests cannot leak into a case. A name missing from the map comes back as nullopt,
// which keeps an unset variable distinct from one set to an empty string.
DesktopSession sessionOf(const Env& env) {
    return readDesktopSession([&env](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    });
}

// Modifiers are bit flags joined into one mask; the casts are needed because a scoped enum does
// not convert to an integer by itself.
constexpr unsigned kControlAlt =
    static_cast<unsigned>(GlobalShortcuts::Modifier::Control) | static_cast<unsigned>(GlobalShortcuts::Modifier::Alt);
const GlobalShortcuts::Combination kControlAltS{kControlAlt, GlobalShortcuts::Key::S};
const GlobalShortcuts::Combination kControlAltSpace{kControlAlt, GlobalShortcuts::Key::Space};

// One environment with the decisions expected from it. The idle list is in order of preference,
// and an empty one means that idle time cannot be read. An empty qtPlatform means that no platform
// is asked for and Qt's own choice stands.
struct SessionCase {
    const char* what;
    Env env;
    const char* described;
    std::vector<IdleBackend> idle;
    ShortcutBackend shortcuts;
    std::optional<std::string> qtPlatform;
};

// The cases also fix which variable wins. With WAYLAND_DISPLAY and DISPLAY both set and no session
// type, the session counts as Wayland. XDG_CURRENT_DESKTOP is a colon-separated list, so
// "ubuntu:GNOME" must still be found to be GNOME. A backend named in a WRENFOLD_ variable replaces
// the session's choice, but an unknown name such as "quartz" is passed over.
TEST(DesktopSession, EachSessionGetsItsOwnBackends) {
    using B = IdleBackend;
    const std::vector<SessionCase> cases{
        {"X11 session",
         {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "XFCE"}},
         "X11 session",
         {B::X11ScreenSaver},
         ShortcutBackend::X11Grabs,
         std::nullopt},
        {"GNOME on X11 keeps the X server's counter",
         {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
         "GNOME X11 session",
         {B::X11ScreenSaver},
         ShortcutBackend::X11Grabs,
         std::nullopt},
        {"a display alone, as under Xvfb",
         {{"DISPLAY", ":99"}},
         "X11 session",
         {B::X11ScreenSaver},
         ShortcutBackend::X11Grabs,
         std::nullopt},
        {"GNOME on Wayland with Xwayland",
         {{"XDG_SESSION_TYPE", "wayland"},
          {"WAYLAND_DISPLAY", "wayland-0"},
          {"DISPLAY", ":0"},
          {"XDG_CURRENT_DESKTOP", "GNOME"}},
         "GNOME Wayland session",
         {B::MutterIdleMonitor, B::WaylandIdle},
         ShortcutBackend::None,
         "xcb"},
        {"Ubuntu's GNOME names itself first",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
         "GNOME Wayland session",
         {B::MutterIdleMonitor, B::WaylandIdle},
         ShortcutBackend::None,
         std::nullopt},
        {"Plasma on Wayland",
         {{"XDG_SESSION_TYPE", "wayland"},
          {"WAYLAND_DISPLAY", "wayland-0"},
          {"DISPLAY", ":1"},
          {"XDG_CURRENT_DESKTOP", "KDE"}},
         "Plasma Wayland session",
         {B::WaylandIdle, B::MutterIdleMonitor},
         ShortcutBackend::KGlobalAccel,
         "xcb"},
        {"sway, known by its socket",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}},
         "sway Wayland session",
         {B::WaylandIdle, B::MutterIdleMonitor},
         ShortcutBackend::None,
         std::nullopt},
        {"a Wayland display wins over DISPLAY without a session type",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         "Wayland session",
         {B::WaylandIdle, B::MutterIdleMonitor},
         ShortcutBackend::None,
         "xcb"},
        {"the user's own Qt platform is kept",
         {{"XDG_SESSION_TYPE", "wayland"},
          {"WAYLAND_DISPLAY", "wayland-0"},
          {"DISPLAY", ":0"},
          {"QT_QPA_PLATFORM", "wayland"}},
         "Wayland session",
         {B::WaylandIdle, B::MutterIdleMonitor},
         ShortcutBackend::None,
         std::nullopt},
        {"no display at all",
         {{"XDG_SESSION_TYPE", "tty"}},
         "session without a display",
         {},
         ShortcutBackend::None,
         std::nullopt},
        {"the tests name the backend",
         {{"XDG_SESSION_TYPE", "wayland"},
          {"WAYLAND_DISPLAY", "w"},
          {"WRENFOLD_IDLE_BACKEND", "Mutter"},
          {"WRENFOLD_SHORTCUT_BACKEND", "kglobalaccel"}},
         "Wayland session",
         {B::MutterIdleMonitor},
         ShortcutBackend::KGlobalAccel,
         std::nullopt},
        {"an unknown backend name falls back to the session's",
         {{"DISPLAY", ":0"}, {"WRENFOLD_IDLE_BACKEND", "quartz"}, {"WRENFOLD_SHORTCUT_BACKEND", "carbon"}},
         "X11 session",
         {B::X11ScreenSaver},
         ShortcutBackend::X11Grabs,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Adds the case's name to each failure below, which would otherwise point at the same line
        // for the whole table.
        SCOPED_TRACE(c.what);
        const auto session = sessionOf(c.env);
        EXPECT_EQ(describeSession(session), c.described);
        // Comparing vectors checks the order too: GNOME on Wayland puts Mutter's monitor before
        // the Wayland protocol, while Plasma and sway have them the other way round.
        EXPECT_EQ(chooseIdleBackends(session).candidates, c.idle);
        EXPECT_EQ(chooseShortcutBackend(session), c.shortcuts);
        // "xcb" is expected only on Wayland when DISPLAY is set as well, so that Xwayland can
        // serve it. Plasma with DISPLAY ":1" gets it; sway without DISPLAY does not, and neither
        // does a user who has set QT_QPA_PLATFORM.
        EXPECT_EQ(preferredQtPlatform(session), c.qtPlatform);
    }
}

// The advice depends on the desktop, and the command to bind is quoted in it as the caller passed
// it. The combination can appear in two spellings: for sway the sentence says "Control-Alt-Space",
// while the line to paste says "Ctrl+Alt+space", as sway's config expects. Plasma differs in its
// reason, since it does have a shortcut service and only the lack of an answer leads here.
TEST(DesktopSession, WithoutABackendTheReasonSaysWhatTheUserCanDo) {
    const struct {
        const char* what;
        Env env;
        GlobalShortcuts::Combination combination;
        std::string command;
        std::string reason;
    } cases[]{
        {"GNOME on Wayland",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
         kControlAltS,
         "wrenfold-timer --toggle-timer",
         "Control-Alt-S cannot be taken by a program on this GNOME Wayland session; bind `wrenfold-timer "
         "--toggle-timer` in Settings → Keyboard → Keyboard Shortcuts → Custom Shortcuts"},
        {"sway",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_CURRENT_DESKTOP", "sway"}},
         kControlAltSpace,
         "wrenfold-timer --toggle-popover",
         "Control-Alt-Space cannot be taken by a program on this sway Wayland session; add `bindsym Ctrl+Alt+space "
         "exec wrenfold-timer --toggle-popover` to sway's config"},
        {"another Wayland compositor",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "Hyprland"}},
         kControlAltS,
         "wrenfold-timer --toggle-timer",
         "Control-Alt-S cannot be taken by a program on this Wayland session; bind `wrenfold-timer --toggle-timer` "
         "in the desktop's keyboard settings"},
        {"Plasma whose shortcut service does not answer",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}},
         kControlAltS,
         "wrenfold-timer --toggle-timer",
         "Control-Alt-S: KDE's shortcut service (org.kde.kglobalaccel) does not answer on this Plasma Wayland "
         "session; bind `wrenfold-timer --toggle-timer` in System Settings → Shortcuts"},
        {"no display",
         {},
         kControlAltS,
         "wrenfold-timer --toggle-timer",
         "Control-Alt-S needs a graphical session (neither WAYLAND_DISPLAY nor DISPLAY is set)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shortcutUnavailableReason(sessionOf(c.env), c.combination, c.command), c.reason);
    }
}

// The reason names what is missing for that session: with nothing set, both display variables;
// with the type given as x11, only DISPLAY, since a Wayland display would not help there.
TEST(DesktopSession, NoIdleBackendSaysWhy) {
    EXPECT_EQ(chooseIdleBackends(sessionOf({})).why,
              "no graphical session (neither WAYLAND_DISPLAY nor DISPLAY is set)");
    EXPECT_EQ(chooseIdleBackends(sessionOf({{"XDG_SESSION_TYPE", "x11"}})).why, "no X server (DISPLAY is not set)");
    // "none" is a recognised name that switches idle detection off even though an X display is
    // present, unlike an unknown name, which falls back to the session's backends.
    EXPECT_TRUE(
        chooseIdleBackends(sessionOf({{"DISPLAY", ":0"}, {"WRENFOLD_IDLE_BACKEND", "none"}})).candidates.empty());
}

} // namespace
} // namespace wrenfold
