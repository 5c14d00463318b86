/*
 * Runs the timer commands through a real registry and state, without a window or tray. Each
 * command's effect is read in up to four places: its answer, the stored state, the calls that
 * enable or disable stopping, and the message left in the timer channel. Refused commands must
 * leave the last three untouched.
 */
#include "shell/AppState.h"
#include "shell/bridge/ShellCommands.h"

#include <gtest/gtest.h>

#include <vector>

namespace wrenfold {
namespace {

class TimerCommands : public ::testing::Test {
protected:
    TimerCommands() {
        // The callback keeps a history rather than the last value, so a test can also see that no
        // call was made.
        registerTimerCommands(registry, state, [this](bool running) { stopEnabled.push_back(running); });
    }

    BridgeAnswer invoke(const std::string& command, const nlohmann::json& args) {
        // The reply writes into this local, so it must come before invoke returns; a command that
        // never replies reads as a failure.
        BridgeAnswer got = BridgeAnswer::failure("no answer");
        registry.invoke(command, args, CommandReply([&](BridgeAnswer a) { got = std::move(a); }));
        return got;
    }

    // The message set_timer sent to the title updater, if any.
    std::optional<std::optional<RunningTimer>> sentTimer() {
        // The deadline is already due, so an empty channel gives its outcome at once instead of
        // blocking. The outer optional tells whether a message came, the inner one whether it
        // carries a timer.
        auto received = state.timerChannel.receiveUntil(std::chrono::steady_clock::now());
        if (received.outcome != TimerChannel::Outcome::Message) return std::nullopt;
        return received.timer;
    }

    CommandRegistry registry;
    AppState state;
    std::vector<bool> stopEnabled;
};

const nlohmann::json kTimer = {
    {"accumulatedSeconds", 12}, {"startedAtMs", 1700000000000.25}, {"offsetMs", 5}, {"prefix", ""}, {"decimal", true}};

TEST_F(TimerCommands, SetTimerWithARecordOrNull) {
    auto answer = invoke("set_timer", {{"timer", kTimer}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, nullptr);
    EXPECT_TRUE(state.timerRunning.get());
    EXPECT_EQ(stopEnabled, std::vector<bool>{true});
    EXPECT_EQ(sentTimer(), std::optional<std::optional<RunningTimer>>(RunningTimer{12, 1700000000000.25, 5, "", true}));

    ASSERT_TRUE(invoke("set_timer", {{"timer", nullptr}}).ok);
    EXPECT_FALSE(state.timerRunning.get());
    EXPECT_EQ(stopEnabled, (std::vector<bool>{true, false}));
    // A message that clears the timer: the outer optional is filled and the inner one empty,
    // whereas a bare nullopt would mean that nothing was sent.
    EXPECT_EQ(sentTimer(), std::optional<std::optional<RunningTimer>>(std::optional<RunningTimer>()));
}

TEST_F(TimerCommands, RefusedSetTimerChangesNothing) {
    // Start from a running timer, then drain its message and its callback entry, so that whatever
    // shows up below comes from a refused command.
    ASSERT_TRUE(invoke("set_timer", {{"timer", kTimer}}).ok);
    (void)sentTimer();
    stopEnabled.clear();
    auto partial = kTimer;
    partial.erase("decimal");
    const nlohmann::json refused[] = {
        nlohmann::json::object(),                 // timer missing
        {{"timer", {{"accumulatedSeconds", 3}}}}, // members missing
        {{"timer", partial}},
        {{"timer", "0:42"}},
        {{"timer", 5}},
    };
    for (const auto& args : refused) {
        auto answer = invoke("set_timer", args);
        EXPECT_FALSE(answer.ok) << args.dump();
        EXPECT_NE(answer.error.find("set_timer"), std::string::npos) << answer.error;
    }
    EXPECT_TRUE(state.timerRunning.get()) << "the running state stays";
    EXPECT_TRUE(stopEnabled.empty());
    EXPECT_EQ(sentTimer(), std::nullopt) << "nothing reached the title updater";
}

TEST_F(TimerCommands, SetServerUrlStoresTheTimesheet) {
    EXPECT_FALSE(invoke("set_server_url", {{"url", 3}}).ok);
    EXPECT_FALSE(invoke("set_server_url", nlohmann::json::object()).ok);
    // Neither the number nor the missing url may leave a value behind.
    EXPECT_EQ(state.timesheetUrl.get(), std::nullopt);
    ASSERT_TRUE(invoke("set_server_url", {{"url", "https://x.example/app"}}).ok);
    EXPECT_EQ(state.timesheetUrl.get(), std::optional<std::string>("https://x.example/app"));
}

} // namespace
} // namespace wrenfold
