/*
 * Checks the fakes for time, HTTP, storage, randomness, platform signals and the shell bridge, so
 * that a failure in a test built on them points at the code under test. The fakes act when told
 * to: time moves by calls on the scheduler, and HTTP answers are delivered by the test through the
 * recorded exchange. Handles decide who still gets called: dropping an HTTP call or a subscription
 * ends its callbacks, even from inside a running handler.
 */
#include "tests/support/FakeRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wrenfold::test {
namespace {

TEST(FakeScheduler, RunsDueTasksInOrderIncludingTasksScheduledByTasks) {
    FakeScheduler scheduler(1000);
    std::vector<std::string> log;
    scheduler.schedule(30, [&] { log.push_back("c@" + std::to_string(scheduler.nowMs())); });
    // Runs at 1010 and adds a0 for 1010 and a2 for 1015. Tasks due at the same time run in the
    // order they were scheduled, so b comes before a0. Each task sees its own due time as the
    // current time, not the 1030 where the advance ends.
    scheduler.schedule(10, [&] {
        log.push_back("a@" + std::to_string(scheduler.nowMs()));
        scheduler.schedule(5, [&] { log.push_back("a2@" + std::to_string(scheduler.nowMs())); });
        scheduler.schedule(0, [&] { log.push_back("a0@" + std::to_string(scheduler.nowMs())); });
    });
    scheduler.schedule(10, [&] { log.push_back("b@" + std::to_string(scheduler.nowMs())); });
    scheduler.schedule(100, [&] { log.emplace_back("late"); });

    scheduler.advance(9);
    EXPECT_TRUE(log.empty());
    scheduler.advance(21);
    EXPECT_EQ(log, (std::vector<std::string>{"a@1010", "b@1010", "a0@1010", "a2@1015", "c@1030"}));
    EXPECT_EQ(scheduler.nowMs(), 1030);
    // The "late" task is due at 1100, and the clock stands at 1030.
    EXPECT_EQ(scheduler.nextDelay(), 70);
}

TEST(FakeScheduler, CancelledAndJumpedTasks) {
    FakeScheduler scheduler(0);
    int runs = 0;
    auto id = scheduler.schedule(10, [&] { ++runs; });
    auto other = scheduler.schedule(20, [&] { ++runs; });
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, other);
    scheduler.cancel(id);
    // Cancelling twice, or cancelling an unknown id, must leave the other task alone.
    scheduler.cancel(id);
    scheduler.cancel(9999);
    EXPECT_FALSE(scheduler.isPending(id));
    // Moves the clock past the due time of the remaining task without running it; runDue then
    // catches up.
    scheduler.jump(50);
    EXPECT_EQ(runs, 0) << "a jump runs nothing";
    scheduler.runDue();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_FALSE(scheduler.advanceToNext());
}

TEST(FakeHttp, RecordsRequestsAndDeliversAnswersInPieces) {
    FakeHttp http;
    std::vector<std::string> log;
    HttpHandlers handlers{
        [&](const HttpResponseHead& head) {
            log.push_back("head " + std::to_string(head.status) + " " + head.header("X-A").value_or("-"));
        },
        [&](std::string_view piece) { log.push_back("data " + std::string(piece)); },
        [&] { log.emplace_back("end"); },
        [&](const HttpFailure& failure) { log.push_back("fail " + failure.message); },
    };
    auto call = http.send({"POST", "http://h/api/v1/x", {{"Authorization", "Bearer t"}}, R"({"a":1})"}, handlers);
    ASSERT_EQ(http.count(), 1u);
    auto& exchange = http.last();
    EXPECT_EQ(exchange.method(), "POST");
    // Header names match regardless of case, both here and for the answer's "x-a", which the
    // handler looks up as "X-A".
    EXPECT_EQ(exchange.header("authorization"), "Bearer t");
    EXPECT_EQ(exchange.jsonBody()["a"], 1);
    EXPECT_EQ(http.findPending("POST", "/api/v1/x"), &exchange);
    // A body piece before the head is a mistake in the test using the fake, so it throws. The
    // exchange stays usable and is answered normally below.
    EXPECT_THROW(exchange.data("too early"), std::logic_error);

    exchange.head(200, {{"x-a", "1"}}).data("ab").data("c");
    exchange.end();
    EXPECT_EQ(log, (std::vector<std::string>{"head 200 1", "data ab", "data c", "end"}));
    EXPECT_TRUE(exchange.finished());
    EXPECT_FALSE(exchange.cancelled());
    EXPECT_TRUE(http.pending().empty());
}

TEST(FakeHttp, NothingArrivesAfterCancelOrDroppedHandle) {
    FakeHttp http;
    int calls = 0;
    HttpHandlers handlers{[&](const HttpResponseHead&) { ++calls; }, [&](std::string_view) { ++calls; },
                          [&] { ++calls; }, [&](const HttpFailure&) { ++calls; }};
    auto first = http.send({"GET", "u1", {}, std::nullopt}, handlers);
    auto second = http.send({"GET", "u2", {}, std::nullopt}, handlers);
    first->cancel();
    second.reset();
    EXPECT_TRUE(http.at(0).cancelled());
    EXPECT_TRUE(http.at(1).cancelled());
    // Answering a cancelled exchange neither throws nor reaches a handler, so a test can answer
    // late to show that the code has let go.
    http.at(0).reply(200, "x");
    http.at(1).fail("gone");
    EXPECT_EQ(calls, 0);
}

TEST(FakeHttp, HandlerMayDropItsOwnCallWhileRunning) {
    FakeHttp http;
    std::unique_ptr<HttpCall> call;
    auto owned = std::make_shared<std::string>("kept alive by the handler");
    std::string seen;
    call = http.send({"GET", "u", {}, std::nullopt},
                     {nullptr,
                      [&, owned](std::string_view piece) {
                          // Drops the handle that owns the running exchange. The fake has to keep
                          // the handler alive until it returns, or the next line would read a
                          // destroyed capture.
                          call.reset();
                          seen = *owned + " " + std::string(piece); // the handler's captures are still valid
                      },
                      nullptr, nullptr});
    http.last().head(200).data("x");
    EXPECT_EQ(seen, "kept alive by the handler x");
    EXPECT_TRUE(http.last().cancelled());
    // Only the local pointer is left. A handler kept after the exchange would hold a second
    // reference and prolong the life of whatever it captured.
    EXPECT_EQ(owned.use_count(), 1) << "handlers are released once the exchange is over";
}

TEST(FakeKeyValueStorage, FailedWritesChangeNothing) {
    FakeKeyValueStorage storage;
    ASSERT_TRUE(storage.set("wrenfold:a", "1").ok);
    storage.failWrites(true, "disk full");
    auto write = storage.set("wrenfold:a", "2");
    EXPECT_FALSE(write.ok);
    EXPECT_EQ(write.error, "disk full");
    EXPECT_FALSE(storage.remove("wrenfold:a").ok);
    EXPECT_EQ(storage.get("wrenfold:a"), "1");
    storage.failWrites(false);
    // The blanket failure is switched off first, so from here on only the key b is refused.
    storage.failWritesWhere([](std::string_view key) { return key == "wrenfold:b"; });
    EXPECT_TRUE(storage.set("wrenfold:a", "3").ok);
    EXPECT_FALSE(storage.set("wrenfold:b", "3").ok);
    EXPECT_EQ(storage.get("wrenfold:a"), "3");
    EXPECT_FALSE(storage.contains("wrenfold:b"));
    // Refused writes count too: four calls to set and one to remove. Reads don't.
    EXPECT_EQ(storage.writeCount(), 5u);
}

TEST(FakeKeyValueStorage, ABatchWithOneRefusedKeyChangesNothingAndReadsCanFail) {
    FakeKeyValueStorage storage;
    ASSERT_TRUE(storage.writeBatch({{"wrenfold:a", "1"}, {"wrenfold:b", "1"}}).ok);
    storage.failWritesWhere([](std::string_view key) { return key == "wrenfold:b"; });
    // The refused key comes second, so a batch applied entry by entry would have left "2" under
    // the first key. The refused batch is still recorded in batches().
    EXPECT_FALSE(storage.writeBatch({{"wrenfold:a", "2"}, {"wrenfold:b", std::nullopt}}).ok);
    EXPECT_EQ(storage.get("wrenfold:a"), "1");
    EXPECT_EQ(storage.get("wrenfold:b"), "1");
    EXPECT_EQ(storage.batches().back(), (std::vector<std::string>{"wrenfold:a", "wrenfold:b"}));
    storage.failReadsWhere([](std::string_view key) { return key == "wrenfold:a"; }, "disk I/O error");
    EXPECT_EQ(storage.read("wrenfold:a").error, "disk I/O error");
    EXPECT_FALSE(storage.read("wrenfold:b").failed());
    // An absent key is not a failure: it gives neither an error nor a value, which lets callers
    // tell it from a disk error.
    EXPECT_FALSE(storage.read("wrenfold:missing").failed());
    EXPECT_FALSE(storage.read("wrenfold:missing").value.has_value());
}

TEST(FakeSecureRandom, QueuedBytesFirstThenRepeatableSequence) {
    FakeSecureRandom a(7);
    FakeSecureRandom b(7);
    FakeSecureRandom c(8);
    a.queue({1, 2, 3});
    std::array<std::uint8_t, 5> head{};
    // Takes the three queued bytes and then two from the generator, so queued bytes don't use up
    // the generated sequence.
    a.fill(head);
    EXPECT_EQ(head[0], 1);
    EXPECT_EQ(head[2], 3);
    std::array<std::uint8_t, 16> x{};
    std::array<std::uint8_t, 16> y{};
    std::array<std::uint8_t, 16> z{};
    // Draws two bytes first, to stand at the same place in the sequence as the other generator.
    // How the draws are divided must not change the bytes that come out.
    b.fill(std::span(y).first(2));
    a.fill(x);
    b.fill(std::span(y).subspan(2));
    c.fill(z);
    EXPECT_NE(x, z);
    // Queued bytes are counted as well: 5 for head and 16 for x.
    EXPECT_EQ(a.bytesDrawn(), 21u);
    // a drew 2 generated bytes before x, b drew 2 before the rest of y: the same stream.
    EXPECT_TRUE(std::equal(x.begin(), x.begin() + 14, y.begin() + 2));
}

TEST(FakePlatformSignals, FiresToCurrentSubscribersOnly) {
    FakePlatformSignals signals;
    int network = 0;
    int visible = 0;
    // Declared before the first listener so that its handler can reset it.
    Subscription second;
    auto first = signals.onNetworkBack([&] {
        ++network;
        second.reset(); // removing another listener while firing
    });
    // Adds 100 so that a stray call is easy to see: the total would be 101 instead of 1. The
    // listener is removed by the one before it during the same firing and must not run any more.
    second = signals.onNetworkBack([&] { network += 100; });
    auto seen = signals.onVisible([&] { ++visible; });
    signals.fireNetworkBack();
    EXPECT_EQ(network, 1);
    first.reset();
    signals.fireNetworkBack();
    signals.fireVisible();
    signals.fireFocus();
    EXPECT_EQ(network, 1);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(signals.networkBackListeners(), 0u);
}

TEST(FakeShellBridge, RecordsAnswersAndEmits) {
    FakeShellBridge bridge;
    std::vector<std::string> answers;
    bridge.invoke("keychain_get", {{"account", "u1"}},
                  [&](const BridgeAnswer& a) { answers.push_back(a.ok ? a.value.dump() : a.error); });
    bridge.invoke("set_timer", nullptr);
    EXPECT_EQ(bridge.countOf("keychain_get"), 1u);
    EXPECT_EQ(bridge.argsOf("keychain_get")[0]["account"], "u1");
    // Index 1 is the set_timer call, which was made without a callback, and answering it throws.
    EXPECT_THROW(bridge.answer(1, BridgeAnswer::success()), std::logic_error);
    EXPECT_TRUE(bridge.answerNext("keychain_get", BridgeAnswer::success("tok")));
    // The only keychain_get call has been answered, so there is nothing left to answer.
    EXPECT_FALSE(bridge.answerNext("keychain_get", BridgeAnswer::success("again")));

    // With a responder installed, later calls of this command are answered without answerNext. The
    // empty arguments hold no token, so the failure branch is taken.
    bridge.respondTo("keychain_set", [](const nlohmann::json& args) {
        return args.contains("token") ? BridgeAnswer::success() : BridgeAnswer::failure("no token");
    });
    bridge.invoke("keychain_set", nlohmann::json::object(),
                  [&](const BridgeAnswer& a) { answers.push_back(a.ok ? "ok" : a.error); });
    EXPECT_EQ(answers, (std::vector<std::string>{"\"tok\"", "no token"}));

    std::vector<nlohmann::json> payloads;
    {
        auto sub = bridge.listen("tray-action", [&](const nlohmann::json& p) { payloads.push_back(p); });
        bridge.emitEvent("tray-action", "stop");
        bridge.emitEvent("popover-shown");
        EXPECT_EQ(bridge.listenerCount("tray-action"), 1u);
    }
    // The subscription ended with the block above, so "start" must not be added to the payloads.
    bridge.emitEvent("tray-action", "start");
    EXPECT_EQ(payloads, (std::vector<nlohmann::json>{"stop"}));

    // A starting value that is neither empty nor the error text shows that the callback really
    // ran. The address is recorded even though opening it fails.
    std::string opened = "unset";
    bridge.setOpenUrlError("no browser");
    bridge.openUrl("https://example.test/app", [&](std::string error) { opened = std::move(error); });
    EXPECT_EQ(opened, "no browser");
    EXPECT_EQ(bridge.openedUrls(), (std::vector<std::string>{"https://example.test/app"}));
}

} // namespace
} // namespace wrenfold::test
