#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold {

// What a launch asks of the program: the running instance does it when there is one, else this
// launch starts the program and does it.
enum class LaunchAction {
    Start,         // start in the tray; a running instance toggles its popover
    ToggleTimer,   // stop the running timer, or continue the last entry (the Control-Alt-S shortcut)
    TogglePopover, // open or close the popover (the Control-Alt-Space shortcut)
};

// The command line, read before any display is opened, so that --help and --version work in a
// terminal without one.
struct CommandLine {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    LaunchAction action = LaunchAction::Start;
    std::string error; // Error: one line, without the program's name
};

// `arguments`: the command line without the program's own name.
[[nodiscard]] CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);
[[nodiscard]] CommandLine parseCommandLine(int argc, const char* const* argv);

[[nodiscard]] std::string usageText();
[[nodiscard]] std::string versionText();

// Help and version go to `out` (exit code 0); an error goes to `err` as one line, then the usage
// (exit code 2). Nothing when the program is to run.
[[nodiscard]] std::optional<int> answerCommandLine(const CommandLine& line, std::ostream& out, std::ostream& err);

// The single-instance hand-over carries a launch's action as one line. A plain launch and an
// older version's message both toggle the popover, as a second launch always did.
[[nodiscard]] std::string handOverMessage(LaunchAction action);
[[nodiscard]] LaunchAction handOverAction(std::string_view message);

} // namespace wrenfold
