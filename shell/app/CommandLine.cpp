#include "shell/app/CommandLine.h"

#include "shell/Version.h"

#include <array>

namespace wrenfold {

namespace {

constexpr std::string_view kProgram = "wrenfold-timer";

struct Option {
    std::string_view name;
    std::string_view alias;
    CommandLine::Outcome outcome;
    LaunchAction action;
};

constexpr std::array kOptions{
    Option{"--toggle-timer", "", CommandLine::Outcome::Run, LaunchAction::ToggleTimer},
    Option{"--toggle-popover", "", CommandLine::Outcome::Run, LaunchAction::TogglePopover},
    Option{"--help", "-h", CommandLine::Outcome::Help, LaunchAction::Start},
    Option{"--version", "", CommandLine::Outcome::Version, LaunchAction::Start},
};

// An argument is echoed in an error; a terminal must not take it for control sequences.
std::string printable(std::string_view argument) {
    std::string text;
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        text += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    return text;
}

const Option* findOption(std::string_view argument) {
    for (const auto& option : kOptions)
        if (argument == option.name || (!option.alias.empty() && argument == option.alias)) return &option;
    return nullptr;
}

CommandLine failure(std::string error) { return {CommandLine::Outcome::Error, LaunchAction::Start, std::move(error)}; }

} // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
    bool help = false;
    bool version = false;
    auto action = LaunchAction::Start;
    for (const auto argument : arguments) {
        if (argument.size() < 2 || argument[0] != '-')
            return failure("unexpected argument '" + printable(argument) + "'");
        const auto* option = findOption(argument);
        if (option == nullptr) {
            const auto equals = argument.find('=');
            if (equals != std::string_view::npos && findOption(argument.substr(0, equals)) != nullptr)
                return failure("option '" + printable(argument.substr(0, equals)) + "' takes no value");
            return failure("unknown option '" + printable(argument) + "'");
        }
        switch (option->outcome) {
        case CommandLine::Outcome::Help:
            help = true;
            break;
        case CommandLine::Outcome::Version:
            version = true;
            break;
        default:
            if (action != LaunchAction::Start && action != option->action)
                return failure("--toggle-timer and --toggle-popover cannot be combined");
            action = option->action;
        }
    }
    if (help) return {CommandLine::Outcome::Help, LaunchAction::Start, {}};
    if (version) return {CommandLine::Outcome::Version, LaunchAction::Start, {}};
    return {CommandLine::Outcome::Run, action, {}};
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return parseCommandLine(arguments);
}

std::string usageText() {
    return "Usage: wrenfold-timer [OPTION]\n"
           "Wrenfold Timer: the menu bar timer. Without an option it starts in the tray; when it\n"
           "already runs, it opens or closes the running one's popover.\n"
           "\n"
           "  --toggle-timer    stop the running timer, or continue the last entry\n"
           "  --toggle-popover  open or close the popover\n"
           "  -h, --help        show this help and exit\n"
           "      --version     show the version and exit\n"
           "\n"
           "The two toggles act on the running program, starting it first when it does not run:\n"
           "bind them to keys where the desktop offers no global shortcuts to programs (GNOME's\n"
           "custom shortcuts, sway's bindsym). Where the desktop lets programs take global\n"
           "shortcuts, the program takes Control-Alt-S and Control-Alt-Space itself.\n";
}

std::string versionText() { return std::string("Wrenfold Timer ") + config::kVersion + "\n"; }

std::optional<int> answerCommandLine(const CommandLine& line, std::ostream& out, std::ostream& err) {
    switch (line.outcome) {
    case CommandLine::Outcome::Run:
        return std::nullopt;
    case CommandLine::Outcome::Help:
        out << usageText() << std::flush;
        return 0;
    case CommandLine::Outcome::Version:
        out << versionText() << std::flush;
        return 0;
    case CommandLine::Outcome::Error:
        err << kProgram << ": " << line.error << "\n\n" << usageText() << std::flush;
        return 2;
    }
    return 2;
}

std::string handOverMessage(LaunchAction action) {
    return action == LaunchAction::ToggleTimer ? "toggle-timer\n" : "toggle\n";
}

LaunchAction handOverAction(std::string_view message) {
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    return message == "toggle-timer" ? LaunchAction::ToggleTimer : LaunchAction::TogglePopover;
}

} // namespace wrenfold
