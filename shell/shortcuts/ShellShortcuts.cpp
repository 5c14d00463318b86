#include "shell/shortcuts/ShellShortcuts.h"

#include "shell/bridge/EventHub.h"

#include <cstdio>

namespace wrenfold {

namespace {

constexpr unsigned kControlAlt =
    static_cast<unsigned>(GlobalShortcuts::Modifier::Control) | static_cast<unsigned>(GlobalShortcuts::Modifier::Alt);

GlobalShortcuts::Handler onKeyDown(std::function<void()> action) {
    return [action = std::move(action)](GlobalShortcuts::Transition transition) {
        if (transition == GlobalShortcuts::Transition::Down) action();
    };
}

} // namespace

std::string shellShortcutCommand(const GlobalShortcuts::Combination& combination) {
    return combination.key == GlobalShortcuts::Key::Space ? "wrenfold-timer --toggle-popover"
                                                          : "wrenfold-timer --toggle-timer";
}

void writeToStandardError(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

void registerShellShortcuts(GlobalShortcuts& shortcuts, EventHub& events, std::function<void()> togglePopover,
                            const ErrorLine& writeError) {
    const struct {
        GlobalShortcuts::Combination combination;
        std::function<void()> action;
    } wanted[] = {
        {{kControlAlt, GlobalShortcuts::Key::S}, [&events] { events.emitEvent("tray-action", "toggle"); }},
        {{kControlAlt, GlobalShortcuts::Key::Space}, std::move(togglePopover)},
    };
    for (const auto& shortcut : wanted) {
        if (const auto failure = shortcuts.add(shortcut.combination, onKeyDown(shortcut.action)))
            writeError("could not register a global shortcut: " + *failure);
    }
}

} // namespace wrenfold
