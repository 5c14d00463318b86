#include "shell/platform/DesktopSession.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace wrenfold {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isSet(const std::optional<std::string>& value) { return value && !value->empty(); }

DesktopSession::Desktop desktopFrom(const std::optional<std::string>& current, bool swaySocket) {
    if (current) {
        std::istringstream names(lower(*current));
        for (std::string name; std::getline(names, name, ':');) {
            if (name == "gnome" || name == "gnome-classic" || name == "gnome-flashback")
                return DesktopSession::Desktop::Gnome;
            if (name == "kde" || name == "plasma") return DesktopSession::Desktop::Plasma;
            if (name == "sway") return DesktopSession::Desktop::Sway;
        }
    }
    return swaySocket ? DesktopSession::Desktop::Sway : DesktopSession::Desktop::Other;
}

std::optional<std::string> overrideFrom(const std::optional<std::string>& value) {
    if (!isSet(value)) return std::nullopt;
    return lower(*value);
}

// sway's own names of the keys: "Ctrl+Alt+s".
std::string swayKeys(const GlobalShortcuts::Combination& combination) {
    std::string keys;
    const auto has = [&](GlobalShortcuts::Modifier m) {
        return (combination.modifiers & static_cast<unsigned>(m)) != 0;
    };
    if (has(GlobalShortcuts::Modifier::Control)) keys += "Ctrl+";
    if (has(GlobalShortcuts::Modifier::Alt)) keys += "Alt+";
    if (has(GlobalShortcuts::Modifier::Shift)) keys += "Shift+";
    return keys + (combination.key == GlobalShortcuts::Key::Space ? "space" : "s");
}

std::string whereToBind(const DesktopSession& session, const GlobalShortcuts::Combination& combination,
                        const std::string& command) {
    switch (session.desktop) {
    case DesktopSession::Desktop::Gnome:
        return "bind `" + command + "` in Settings → Keyboard → Keyboard Shortcuts → Custom Shortcuts";
    case DesktopSession::Desktop::Sway:
        return "add `bindsym " + swayKeys(combination) + " exec " + command + "` to sway's config";
    case DesktopSession::Desktop::Plasma:
        return "bind `" + command + "` in System Settings → Shortcuts";
    case DesktopSession::Desktop::Other:
        break;
    }
    return "bind `" + command + "` in the desktop's keyboard settings";
}

} // namespace

DesktopSession readDesktopSession(const EnvironmentLookup& environment) {
    DesktopSession session;
    session.x11Display = isSet(environment("DISPLAY"));
    session.waylandDisplay = isSet(environment("WAYLAND_DISPLAY"));
    session.qtPlatformChosen = isSet(environment("QT_QPA_PLATFORM"));
    const auto type = lower(environment("XDG_SESSION_TYPE").value_or(std::string()));
    // Without a session type (or "tty", "unspecified"), the displays say it.
    const bool typed = type == "wayland" || type == "x11";
    if (type == "wayland" || (!typed && session.waylandDisplay))
        session.kind = DesktopSession::Kind::Wayland;
    else if (type == "x11" || (!typed && session.x11Display))
        session.kind = DesktopSession::Kind::X11;
    session.desktop = desktopFrom(environment("XDG_CURRENT_DESKTOP"), isSet(environment("SWAYSOCK")));
    session.idleOverride = overrideFrom(environment("WRENFOLD_IDLE_BACKEND"));
    session.shortcutOverride = overrideFrom(environment("WRENFOLD_SHORTCUT_BACKEND"));
    return session;
}

DesktopSession currentDesktopSession() {
    return readDesktopSession([](const char* name) -> std::optional<std::string> {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up, before any thread exists
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

std::string describeSession(const DesktopSession& session) {
    std::string desktop;
    switch (session.desktop) {
    case DesktopSession::Desktop::Gnome:
        desktop = "GNOME ";
        break;
    case DesktopSession::Desktop::Plasma:
        desktop = "Plasma ";
        break;
    case DesktopSession::Desktop::Sway:
        desktop = "sway ";
        break;
    case DesktopSession::Desktop::Other:
        break;
    }
    switch (session.kind) {
    case DesktopSession::Kind::X11:
        return desktop + "X11 session";
    case DesktopSession::Kind::Wayland:
        return desktop + "Wayland session";
    case DesktopSession::Kind::None:
        break;
    }
    return "session without a display";
}

IdleChoice chooseIdleBackends(const DesktopSession& session) {
    if (session.idleOverride) {
        const auto& name = *session.idleOverride;
        if (name == "x11") return {{IdleBackend::X11ScreenSaver}, {}};
        if (name == "mutter") return {{IdleBackend::MutterIdleMonitor}, {}};
        if (name == "wayland") return {{IdleBackend::WaylandIdle}, {}};
        if (name == "none") return {{}, "WRENFOLD_IDLE_BACKEND is none"};
        // An unknown name falls through to what the session offers.
    }
    switch (session.kind) {
    case DesktopSession::Kind::X11:
        if (!session.x11Display) return {{}, "no X server (DISPLAY is not set)"};
        return {{IdleBackend::X11ScreenSaver}, {}};
    case DesktopSession::Kind::Wayland: {
        IdleChoice choice;
        // GNOME's compositor offers no idle protocol, only its own D-Bus monitor; elsewhere
        // the Wayland protocols, and Mutter's monitor after them should a nested mutter run.
        if (session.desktop == DesktopSession::Desktop::Gnome)
            choice.candidates.push_back(IdleBackend::MutterIdleMonitor);
        choice.candidates.push_back(IdleBackend::WaylandIdle);
        if (session.desktop != DesktopSession::Desktop::Gnome)
            choice.candidates.push_back(IdleBackend::MutterIdleMonitor);
        return choice;
    }
    case DesktopSession::Kind::None:
        break;
    }
    return {{}, "no graphical session (neither WAYLAND_DISPLAY nor DISPLAY is set)"};
}

ShortcutBackend chooseShortcutBackend(const DesktopSession& session) {
    if (session.shortcutOverride) {
        const auto& name = *session.shortcutOverride;
        if (name == "x11") return ShortcutBackend::X11Grabs;
        if (name == "kglobalaccel") return ShortcutBackend::KGlobalAccel;
        if (name == "none") return ShortcutBackend::None;
    }
    switch (session.kind) {
    case DesktopSession::Kind::X11:
        return ShortcutBackend::X11Grabs;
    case DesktopSession::Kind::Wayland:
        return session.desktop == DesktopSession::Desktop::Plasma ? ShortcutBackend::KGlobalAccel
                                                                  : ShortcutBackend::None;
    case DesktopSession::Kind::None:
        break;
    }
    return ShortcutBackend::None;
}

std::string shortcutUnavailableReason(const DesktopSession& session, const GlobalShortcuts::Combination& combination,
                                      const std::string& command) {
    const std::string keys = describe(combination);
    switch (session.kind) {
    case DesktopSession::Kind::None:
        return keys + " needs a graphical session (neither WAYLAND_DISPLAY nor DISPLAY is set)";
    case DesktopSession::Kind::X11:
        return keys + " needs the X server, which does not answer on this X11 session";
    case DesktopSession::Kind::Wayland:
        break;
    }
    if (session.desktop == DesktopSession::Desktop::Plasma)
        return keys + ": KDE's shortcut service (org.kde.kglobalaccel) does not answer on this " +
               describeSession(session) + "; " + whereToBind(session, combination, command);
    return keys + " cannot be taken by a program on this " + describeSession(session) + "; " +
           whereToBind(session, combination, command);
}

std::optional<std::string> preferredQtPlatform(const DesktopSession& session) {
    if (session.kind != DesktopSession::Kind::Wayland || session.qtPlatformChosen || !session.x11Display)
        return std::nullopt;
    return "xcb";
}

} // namespace wrenfold
