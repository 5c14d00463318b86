/*
 * Checks how ShellApi turns method calls into named bridge commands and bridge events into typed
 * callbacks. The tests up to the last run on a fake bridge that records each invocation and lets
 * the test emit events and decide when a question is answered. The last one joins the wrapper to
 * the real command registry, event hub and URL opener, where answers come through the event loop.
 * Callbacks stay subscribed for as long as the returned handle is held, so the tests keep or reset
 * those handles on purpose.
 */
#include "ui/bridge/ShellApi.h"

#include "shell/bridge/InProcessShellBridge.h"

#include "tests/support/EventLoopWait.h"
#include "tests/support/FakeShellBridge.h"

#include <gtest/gtest.h>

#include <vector>

namespace wrenfold {
namespace {

TEST(ShellApi, OutsideTheShellEverythingIsSafeAndInert) {
    test::FakeShellBridge bridge;
    bridge.setInsideShell(false);
    ShellApi api(bridge, [](const std::string&) {});
    api.reportTimer(RunningTimer{1, 2, 3, "", false});
    api.reportServerUrl("https://x/app");
    api.closePopover();
    api.startDrag();
    api.attachPopover();
    api.holdOpen(true);
    int calls = 0;
    auto a = api.onPopoverShown([&] { ++calls; });
    auto b = api.onTrayAction([&](const std::string&) { ++calls; });
    auto c = api.onIdleReturn([&](const IdleReturn&) { ++calls; });
    auto d = api.onDetachedChange([&](bool) { ++calls; });
    // This covers onDetachedChange too, which inside the shell would send a question as soon as it
    // is called.
    EXPECT_TRUE(bridge.invocations().empty());
    // The counts are unsigned, so the sum is zero exactly when each of the four is.
    EXPECT_EQ(bridge.listenerCount("popover-shown") + bridge.listenerCount("tray-action") +
                  bridge.listenerCount("idle-returned") + bridge.listenerCount("popover-detached"),
              0u);
    // The handles returned outside the shell stand for no listener, yet callers still reset them
    // or let them go out of scope as usual.
    a.reset();
    d.reset();
    EXPECT_EQ(calls, 0);
}

TEST(ShellApi, CommandsCarryTheirArguments) {
    test::FakeShellBridge bridge;
    ShellApi api(bridge);
    // The values are picked to show a lossy conversion: a fraction of a millisecond, a negative
    // offset and a prefix whose trailing space must survive.
    api.reportTimer(RunningTimer{90, 1000.5, -3, "Mon ", true});
    // No running timer is sent as an explicit null under the timer key, not as a missing key or a
    // skipped command.
    api.reportTimer(std::nullopt);
    api.reportServerUrl("https://x/app");
    api.closePopover();
    api.startDrag();
    api.attachPopover();
    api.holdOpen(false);
    const std::vector<std::pair<std::string, nlohmann::json>> expected = {
        {"set_timer",
         {{"timer",
           {{"accumulatedSeconds", 90.0},
            {"startedAtMs", 1000.5},
            {"offsetMs", -3.0},
            {"prefix", "Mon "},
            {"decimal", true}}}}},
        {"set_timer", {{"timer", nullptr}}},
        {"set_server_url", {{"url", "https://x/app"}}},
        {"close_popover", nlohmann::json::object()},
        {"start_drag", nlohmann::json::object()},
        {"attach_popover", nlohmann::json::object()},
        {"hold_open", {{"on", false}}},
    };
    // Fatal, since the loop below indexes both lists. Commands are matched by position, so the
    // order of the calls above is part of what is checked.
    ASSERT_EQ(bridge.invocations().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(bridge.invocations()[i].command, expected[i].first);
        EXPECT_EQ(bridge.invocations()[i].args, expected[i].second) << expected[i].first;
        EXPECT_FALSE(bridge.invocations()[i].wantsAnswer) << "fire and forget";
    }
}

TEST(ShellApi, EventWrappersDecodeTheirPayloads) {
    test::FakeShellBridge bridge;
    ShellApi api(bridge);
    int shown = 0;
    std::vector<std::string> actions;
    std::vector<std::pair<double, double>> idles;
    auto a = api.onPopoverShown([&] { ++shown; });
    auto b = api.onTrayAction([&](const std::string& action) { actions.push_back(action); });
    auto c = api.onIdleReturn([&](const IdleReturn& r) { idles.emplace_back(r.awaySinceMs, r.awaySeconds); });
    bridge.emitEvent("popover-shown", nullptr);
    bridge.emitEvent("tray-action", "stop");
    bridge.emitEvent("tray-action", 3); // malformed: ignored
    bridge.emitEvent("idle-returned", {{"awaySinceMs", 1.5}, {"awaySeconds", 901}});
    // The awaySeconds field is missing, so the whole event is dropped instead of being passed on
    // with a default; idles keeps just the pair 1.5 and 901.
    bridge.emitEvent("idle-returned", {{"awaySinceMs", 1.5}});
    // Dropping the handle ends the subscription, which is why the continue sent next is absent
    // from actions.
    b.reset();
    bridge.emitEvent("tray-action", "continue");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(actions, std::vector<std::string>{"stop"});
    EXPECT_EQ(idles, (std::vector<std::pair<double, double>>{{1.5, 901}}));
}

TEST(ShellApi, DetachedChangeAsksOnceThenFollowsEvents) {
    test::FakeShellBridge bridge;
    ShellApi api(bridge);
    std::vector<bool> seen;
    auto sub = api.onDetachedChange([&](bool d) { seen.push_back(d); });
    // Subscribing sends one question for the current state, since events alone tell only of later
    // changes.
    ASSERT_EQ(bridge.countOf("popover_detached"), 1u);
    ASSERT_TRUE(bridge.answerNext("popover_detached", BridgeAnswer::success(true)));
    bridge.emitEvent("popover-detached", false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    // Unsubscribed before the answer came: the late answer is dropped.
    std::vector<bool> late;
    auto gone = api.onDetachedChange([&](bool d) { late.push_back(d); });
    gone.reset();
    // The question is still pending after the reset, and answerNext returning true confirms that
    // the answer was delivered. The wrapper itself must therefore notice that the subscriber has
    // gone.
    ASSERT_TRUE(bridge.answerNext("popover_detached", BridgeAnswer::success(true)));
    bridge.emitEvent("popover-detached", true);
    EXPECT_TRUE(late.empty());
}

TEST(ShellApi, OpenUrlFailureGoesToTheConsoleOnly) {
    test::FakeShellBridge bridge;
    std::vector<std::string> console;
    ShellApi api(bridge, [&](const std::string& line) { console.push_back(line); });
    api.openUrl("https://ok.example");
    // Applies from here on, so the first URL opens quietly and the second gives the one console
    // line, built from the URL and the bridge's reason.
    bridge.setOpenUrlError("refused");
    api.openUrl("ftp://x");
    EXPECT_EQ(bridge.openedUrls(), (std::vector<std::string>{"https://ok.example", "ftp://x"}));
    EXPECT_EQ(console, std::vector<std::string>{"Couldn't open ftp://x: refused"});
}

// The wrapper over the real in-process bridge: answers and events arrive on the main thread.
TEST(ShellApi, InProcessBridgeEndToEnd) {
    CommandRegistry commands;
    EventHub events;
    std::vector<QUrl> launched;
    UrlOpener opener([&](const QUrl& u) {
        launched.push_back(u);
        return true;
    });
    bool detached = true;
    // The handler replies at once, inside the call, so any delay seen below comes from the bridge
    // and not from the command.
    commands.add("popover_detached", [&](const nlohmann::json&, const CommandReply& reply) { reply.ok(detached); });
    InProcessShellBridge bridge(commands, events, opener);
    std::vector<std::string> console;
    ShellApi api(bridge, [&](const std::string& line) { console.push_back(line); });

    std::vector<bool> seen;
    auto sub = api.onDetachedChange([&](bool d) { seen.push_back(d); });
    EXPECT_TRUE(seen.empty()) << "answers never arrive inside invoke";
    // Emitted while the answer is still waiting. The answer true must come first and the event
    // false second; the other way round, the subscriber would be left with the outdated state.
    events.emitEvent("popover-detached", false);
    ASSERT_TRUE(test::processEventsUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    api.reportServerUrl("https://x"); // unknown here: refused, and the wrapper ignores it
    api.openUrl("http://example.com");
    api.openUrl("https://example.com");
    ASSERT_TRUE(test::processEventsUntil([&] { return !console.empty(); }));
    // rfind with position 0 is a prefix test, leaving the opener's wording free. The server URL
    // was reported earlier, so if its refusal were logged it would sit in this first slot and fail
    // the check.
    EXPECT_EQ(console.at(0).rfind("Couldn't open http://example.com: ", 0), 0u);
    EXPECT_EQ(launched, std::vector<QUrl>{QUrl("https://example.com")});
}

} // namespace
} // namespace wrenfold
