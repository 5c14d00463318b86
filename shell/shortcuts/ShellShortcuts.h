#pragma once

#include "shell/platform/GlobalShortcuts.h"

#include <functional>
#include <string>

namespace wrenfold {

class EventHub;

// Writes one diagnostic line (without its line break).
using ErrorLine = std::function<void(const std::string& line)>;
// The default: standard error.
void writeToStandardError(const std::string& line);

// Registers the program's two shortcuts: Control-Alt-S sends `tray-action` "toggle" (stop the
// timer, or continue the last entry); Control-Alt-Space toggles the popover. Only the keys
// going down count. A combination that cannot be had is reported as one line and the program
// goes on without it. Main thread.
void registerShellShortcuts(GlobalShortcuts& shortcuts, EventHub& events, std::function<void()> togglePopover,
                            const ErrorLine& writeError = writeToStandardError);

// The command line that does what a shortcut does through the running instance, for desktops
// where the user binds keys to a command: "wrenfold-timer --toggle-timer" for Control-Alt-S.
[[nodiscard]] std::string shellShortcutCommand(const GlobalShortcuts::Combination& combination);

} // namespace wrenfold
