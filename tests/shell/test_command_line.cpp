/*
 * Checks how the program's arguments become an outcome, an action or an error, and what is then
 * printed and returned. Most tests are tables whose rows run through the same few checks. Parsing
 * yields a value that `answerCommandLine` turns into output and an exit code, or into no code when
 * the program should go on and run. The last test covers the message by which a launch hands its
 * action to an instance that is already running.
 */
#include "shell/app/CommandLine.h"

#include "shell/Version.h"

#include <gtest/gtest.h>

#include <sstream>

namespace wrenfold {
namespace {

using Outcome = CommandLine::Outcome;

// One row of the table. The views point at string literals, so they stay valid for the whole test.
struct Case {
    std::vector<std::string_view> arguments;
    Outcome outcome;
    LaunchAction action;
    std::string error;
};

TEST(CommandLine, ParsesEachForm) {
    // The action is something other than Start only when the outcome is Run. For `--toggle-timer
    // --version` the version wins and the action falls back to Start. Repeating an action is
    // accepted, while two different ones are an error. Options are matched whole and by case, so
    // `--toggle` is not taken as short for a longer name. In the last row the escape and bell
    // characters each come back as a question mark.
    const Case cases[] = {
        {{}, Outcome::Run, LaunchAction::Start, ""},
        {{"--toggle-timer"}, Outcome::Run, LaunchAction::ToggleTimer, ""},
        {{"--toggle-popover"}, Outcome::Run, LaunchAction::TogglePopover, ""},
        {{"--toggle-timer", "--toggle-timer"}, Outcome::Run, LaunchAction::ToggleTimer, ""},
        {{"--help"}, Outcome::Help, LaunchAction::Start, ""},
        {{"-h"}, Outcome::Help, LaunchAction::Start, ""},
        {{"--version"}, Outcome::Version, LaunchAction::Start, ""},
        // Help wins over the version and over an action, wherever it stands.
        {{"--version", "--help"}, Outcome::Help, LaunchAction::Start, ""},
        {{"--toggle-timer", "--version"}, Outcome::Version, LaunchAction::Start, ""},
        {{"--bogus"}, Outcome::Error, LaunchAction::Start, "unknown option '--bogus'"},
        {{"-x"}, Outcome::Error, LaunchAction::Start, "unknown option '-x'"},
        // Qt's own options are not taken: the platform is chosen with QT_QPA_PLATFORM.
        {{"-platform", "xcb"}, Outcome::Error, LaunchAction::Start, "unknown option '-platform'"},
        // An error anywhere is an error, even beside --help.
        {{"--help", "--bogus"}, Outcome::Error, LaunchAction::Start, "unknown option '--bogus'"},
        {{"--toggle"}, Outcome::Error, LaunchAction::Start, "unknown option '--toggle'"},
        {{"--TOGGLE-TIMER"}, Outcome::Error, LaunchAction::Start, "unknown option '--TOGGLE-TIMER'"},
        {{"--help=yes"}, Outcome::Error, LaunchAction::Start, "option '--help' takes no value"},
        {{"--toggle-timer="}, Outcome::Error, LaunchAction::Start, "option '--toggle-timer' takes no value"},
        {{"file.txt"}, Outcome::Error, LaunchAction::Start, "unexpected argument 'file.txt'"},
        {{"-"}, Outcome::Error, LaunchAction::Start, "unexpected argument '-'"},
        {{""}, Outcome::Error, LaunchAction::Start, "unexpected argument ''"},
        {{"--toggle-timer", "--toggle-popover"},
         Outcome::Error,
         LaunchAction::Start,
         "--toggle-timer and --toggle-popover cannot be combined"},
        // An echoed argument cannot drive the terminal.
        {{"--\x1b]0;x\a"}, Outcome::Error, LaunchAction::Start, "unknown option '--?]0;x?'"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the checks below are the same for all rows.
        std::string shown;
        for (const auto argument : c.arguments) shown += std::string(argument) + " ";
        SCOPED_TRACE(shown);
        const auto line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.outcome, c.outcome);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.error, c.error);
    }
}

TEST(CommandLine, ReadsArgvWithoutTheProgramName) {
    // The count decides how far the array is read: with 1, the option that still stands in the
    // second place is ignored.
    const char* argv[] = {"/usr/bin/wrenfold-timer", "--toggle-popover", nullptr};
    EXPECT_EQ(parseCommandLine(2, argv).action, LaunchAction::TogglePopover);
    EXPECT_EQ(parseCommandLine(1, argv).action, LaunchAction::Start);
}

TEST(CommandLine, AnswersWithTheOutputAndExitCode) {
    const struct {
        std::vector<std::string_view> arguments;
        // Empty means that there is nothing to answer and the program should start; otherwise it
        // is the code to exit with.
        std::optional<int> exitCode;
        bool printsUsage;
        std::string out; // beginning of standard output
        std::string err; // beginning of standard error
    } cases[] = {
        {{}, std::nullopt, false, "", ""},
        {{"--toggle-timer"}, std::nullopt, false, "", ""},
        {{"--help"}, 0, true, "Usage: wrenfold-timer [OPTION]\n", ""},
        {{"--version"}, 0, false, std::string("Wrenfold Timer ") + config::kVersion + "\n", ""},
        {{"--bogus"}, 2, true, "", "wrenfold-timer: unknown option '--bogus'\n\nUsage: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : std::string(c.arguments.front()));
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(answerCommandLine(parseCommandLine(c.arguments), out, err), c.exitCode);
        // Only the beginning is compared, so an empty expectation fits any output. The checks on
        // the exit code below make up for that by requiring the other stream to be empty.
        EXPECT_EQ(out.str().substr(0, c.out.size()), c.out);
        EXPECT_EQ(err.str().substr(0, c.err.size()), c.err);
        // Looks in both streams, because help prints the usage to standard output and an error
        // prints it to standard error.
        EXPECT_EQ((out.str() + err.str()).find(usageText()) != std::string::npos, c.printsUsage);
        if (c.exitCode == 0) {
            EXPECT_TRUE(err.str().empty());
        }
        if (c.exitCode == 2) {
            EXPECT_TRUE(out.str().empty());
        }
    }
    // The version is the whole line: "--version" prints nothing else.
    std::ostringstream out;
    std::ostringstream err;
    (void)answerCommandLine(parseCommandLine({"--version"}), out, err);
    EXPECT_EQ(out.str(), versionText());
}

TEST(CommandLine, UsageListsEveryOption) {
    // A new option has to be added to this list by hand to be covered.
    for (const char* option : {"--toggle-timer", "--toggle-popover", "--help", "-h", "--version"})
        EXPECT_NE(usageText().find(option), std::string::npos) << option;
}

TEST(CommandLine, HandOverCarriesTheAction) {
    const struct {
        // What is sent and what is received differ for a plain launch: with an instance already
        // running, Start arrives as TogglePopover.
        LaunchAction sent;
        LaunchAction received;
    } cases[] = {
        {LaunchAction::Start, LaunchAction::TogglePopover},
        {LaunchAction::TogglePopover, LaunchAction::TogglePopover},
        {LaunchAction::ToggleTimer, LaunchAction::ToggleTimer},
    };
    for (const auto& c : cases) {
        const auto message = handOverMessage(c.sent);
        // The line break marks the end of the message.
        EXPECT_EQ(message.back(), '\n') << "one line";
        EXPECT_EQ(handOverAction(message), c.received) << message;
    }
    // What older versions sent, and anything unknown, toggles the popover as a launch always did.
    for (const std::string_view other : {"toggle\n", "toggle", "", "something-new\n", "toggle-timer-extra\n"})
        EXPECT_EQ(handOverAction(other), LaunchAction::TogglePopover) << other;
    // The action is recognised without its line break too, as a reader that cuts the line there
    // would pass it on.
    EXPECT_EQ(handOverAction("toggle-timer"), LaunchAction::ToggleTimer) << "cut at its line break";
}

} // namespace
} // namespace wrenfold
