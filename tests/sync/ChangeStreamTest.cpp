/*
 * Drives a change stream through fake HTTP, a fake clock and fake random numbers, so that
 * connecting, decoding, failing and reconnecting need no real waiting. Tests feed pieces to the
 * stream's current request, and the fixture's handlers turn what the stream reports into text in a
 * shared log, compared in order. A hello message marks a connection as open and resets the failure
 * count; an end or a failure schedules the next request on the fake clock. A reconnect therefore
 * happens only when a test advances that clock.
 */
#include "sync/ChangeStream.h"
#include "tests/support/FakeHttp.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeSecureRandom.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace wrenfold {
namespace {

using nlohmann::json;

// Member order matters: api is built from http, scheduler and the token callback, so they are
// declared above it. Streams are locals of the tests and go before the fixture members they were
// given.
class ChangeStreamTest : public ::testing::Test {
protected:
    std::unique_ptr<ChangeStream> open(std::string clientId = "client-1") {
        // nlohmann::json sorts object keys, so the expected log texts list them alphabetically and
        // not in the order sent.
        return openChangeStream(api, scheduler, random, std::move(clientId),
                                {[this] { log.emplace_back("open"); },
                                 [this](const json& message) { log.push_back("event " + message.dump()); },
                                 [this] { log.emplace_back("close"); }, nullptr});
    }
    std::string hello(std::int64_t serverTime) {
        return "data: " + json{{"type", "hello"}, {"serverTime", serverTime}}.dump() + "\n\n";
    }
    // The stream's current request, answered with 200 and ready for pieces.
    test::FakeHttp::Exchange& answered() {
        auto& exchange = http.last();
        exchange.head(200, {{"content-type", "text/event-stream"}});
        return exchange;
    }
    // Fails the current connection and returns the delay until the next request.
    std::int64_t failAndMeasure() {
        const auto before = http.count();
        http.last().fail("Connection refused");
        // Takes the earliest pending task as the reconnect, so nothing sooner may be scheduled
        // when this is called.
        const auto delay = scheduler.nextDelay();
        EXPECT_TRUE(delay.has_value());
        // Splitting the wait catches a reconnect that is one millisecond early or late: with a
        // delay of 800, the request count must be unchanged at 799 and one higher at 800.
        scheduler.advance(*delay - 1);
        EXPECT_EQ(http.count(), before) << "reconnected early";
        scheduler.advance(1);
        EXPECT_EQ(http.count(), before + 1) << "did not reconnect on time";
        return *delay;
    }

    test::FakeHttp http;
    test::FakeScheduler scheduler{1'767'225'600'000};
    test::FakeSecureRandom random;
    std::optional<std::string> token = "tok";
    ApiClient api{http, scheduler,
                  ApiConfig{"https://wrenfold.test", [this] { return token; }, [] { return "Europe/Oslo"; }}};
    std::vector<std::string> log;
};

TEST_F(ChangeStreamTest, RequestCarriesEncodedClientIdAndStreamHeaders) {
    struct Case {
        std::string clientId;
        std::string url;
    };
    // The id is encoded byte by byte, so a two-byte character becomes %C3%A4, and its slash and
    // ampersand can't change the path or add a parameter. An empty id drops the client parameter.
    const Case cases[] = {
        {"client-1", "https://wrenfold.test/api/v1/stream?client=client-1"},
        {"a b/\xC3\xA4&x=1", "https://wrenfold.test/api/v1/stream?client=a%20b%2F%C3%A4%26x%3D1"},
        {"", "https://wrenfold.test/api/v1/stream"},
    };
    for (const auto& c : cases) {
        auto stream = open(c.clientId);
        auto& request = http.last();
        EXPECT_EQ(request.method(), "GET");
        EXPECT_EQ(request.url(), c.url);
        EXPECT_EQ(request.header("accept"), "text/event-stream");
        EXPECT_EQ(request.header("authorization"), "Bearer tok");
        EXPECT_EQ(request.header("x-timezone"), "Europe/Oslo");
        EXPECT_FALSE(request.request().body.has_value());
    }
}

TEST_F(ChangeStreamTest, HelloOpensOnceSamplesTheClockAndEveryMessageIsAnEvent) {
    auto stream = open();
    auto& exchange = answered();
    scheduler.advance(200);
    // The request left 200 ms ago, so its midpoint is local - 100. The hello below says local +
    // 4900, which puts the server 5000 ms ahead at that midpoint.
    const std::int64_t local = scheduler.nowMs();
    exchange.data(": keep-alive\n\n");
    EXPECT_TRUE(log.empty());
    exchange.data(hello(local + 5000 - 100)); // midpoint is start + 100
    EXPECT_TRUE(stream->connected());
    // One piece completes a second hello and begins the next message, which is held until its rest
    // arrives. The second hello gives an event and a clock sample, but no second "open".
    exchange.data("data: {\"type\":\"hello\",\"serverTime\":1}\n\ndata: {\"type\":\"work_items\",");
    exchange.data("\"workItemId\":\"w1\"}\n\n");
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "open");
    const json firstHello{{"type", "hello"}, {"serverTime", local + 4900}};
    EXPECT_EQ(log[1], "event " + firstHello.dump());
    EXPECT_EQ(log[2], "event {\"serverTime\":1,\"type\":\"hello\"}");
    EXPECT_EQ(log[3], "event {\"type\":\"work_items\",\"workItemId\":\"w1\"}");
    ASSERT_EQ(api.clock().samples().size(), 2u) << "every hello is a sample";
    EXPECT_DOUBLE_EQ(api.clock().samples()[0], 5000);
}

TEST_F(ChangeStreamTest, MessageSplitOverDataLinesIsParsedAsOne) {
    auto stream = open();
    answered().data("data: {\"type\":\"entries\",\ndata: \"entries\":[]}\n\n");
    EXPECT_EQ(log, (std::vector<std::string>{"event {\"entries\":[],\"type\":\"entries\"}"}));
}

TEST_F(ChangeStreamTest, HelloAfterTwoSecondsGivesNoClockSample) {
    auto stream = open();
    auto& exchange = answered();
    // One millisecond past two seconds, the hello still opens the stream; only its clock sample is
    // dropped.
    scheduler.advance(2001);
    exchange.data(hello(scheduler.nowMs()));
    EXPECT_TRUE(api.clock().samples().empty());
    EXPECT_EQ(log.front(), "open");
}

TEST_F(ChangeStreamTest, OtherMessagesBeforeHelloDoNotOpen) {
    auto stream = open();
    // The array and the string are valid JSON but not objects, so they give no event. The chat
    // object is reported even though no hello has come.
    answered().data("data: {\"type\":\"chat\"}\n\ndata: [1,2]\n\ndata: \"text\"\n\n");
    EXPECT_EQ(log, (std::vector<std::string>{"event {\"type\":\"chat\"}"}));
    EXPECT_FALSE(stream->connected());
    http.last().end();
    EXPECT_EQ(stream->attempts(), 1) << "a connection that never said hello is a failed one";
}

TEST_F(ChangeStreamTest, BackOffGrowsToThirtySecondsWithinJitterBounds) {
    auto stream = open();
    // Reconnecting alone doesn't reset the count, so the nth failure in a row waits about
    // baseDelayMs(n), starting at 1000 ms for the first.
    for (int attempt = 1; attempt <= 9; ++attempt) {
        const auto base = ChangeStream::baseDelayMs(attempt);
        const auto delay = failAndMeasure();
        EXPECT_GE(delay, base * 8 / 10) << "attempt " << attempt;
        EXPECT_LE(delay, base * 12 / 10) << "attempt " << attempt;
        EXPECT_EQ(stream->attempts(), attempt);
    }
    // The base is 500 doubled per attempt, then capped: six doublings would give 32000, which
    // becomes 30000. Jitter comes after the cap, so a real wait can reach 36000.
    const std::int64_t expected[] = {500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (int attempts = 0; attempts <= 8; ++attempts)
        EXPECT_EQ(ChangeStream::baseDelayMs(attempts), expected[attempts]) << attempts;
}

TEST_F(ChangeStreamTest, JitterSpansEightyToOneHundredTwentyPercent) {
    struct Case {
        int failures;
        std::uint64_t draw;
        std::int64_t delay;
    };
    const auto max = std::numeric_limits<std::uint64_t>::max();
    // A draw of 0 gives 80 %, the largest value 120 %, and 2^63, halfway, 100 %. After 4 failures
    // the base is 8000, hence 6400 and 9600.
    const Case cases[] = {{1, 0, 800},
                          {1, max, 1200},
                          {4, 0, 6400},
                          {4, max, 9600},
                          {7, 0, 24000},
                          {7, max, 36000},
                          {3, std::uint64_t{1} << 63, 4000}};
    for (const auto& c : cases) {
        test::FakeHttp fakeHttp;
        test::FakeScheduler clock;
        test::FakeSecureRandom draws;
        ApiClient client{fakeHttp, clock, ApiConfig{"https://wrenfold.test", nullptr, [] { return "UTC"; }}};
        auto stream = openChangeStream(client, clock, draws, "c", {});
        for (int i = 1; i < c.failures; ++i) {
            fakeHttp.last().fail("refused");
            clock.advanceToNext();
        }
        // Queued only before the last failure, since the jitter of an earlier one would otherwise
        // use it up.
        draws.queueUint64(c.draw);
        fakeHttp.last().fail("refused");
        EXPECT_EQ(clock.nextDelay(), c.delay) << c.failures << " failures, draw " << c.draw;
    }
}

TEST_F(ChangeStreamTest, HelloResetsTheAttemptsAndAnEndAfterOpeningReconnectsAfterAboutASecond) {
    auto stream = open();
    for (int i = 0; i < 4; ++i) failAndMeasure();
    EXPECT_EQ(stream->attempts(), 4);
    answered().data(hello(scheduler.nowMs()));
    EXPECT_EQ(stream->attempts(), 0);
    http.last().end();
    // log[1] is compared with itself, so this checks the number and order of entries, not the
    // event's text. The four earlier failures add no "close", as those connections never opened.
    EXPECT_EQ(log, (std::vector<std::string>{"open", log[1], "close"}));
    const auto delay = scheduler.nextDelay();
    ASSERT_TRUE(delay.has_value());
    // The count restarted at hello, so this end is failure number 1, with a base of 1000, and not
    // a fifth in a row with a base of 16000.
    EXPECT_GE(*delay, 800);
    EXPECT_LE(*delay, 1200);
}

TEST_F(ChangeStreamTest, EveryKindOfFailureReconnects) {
    struct Case {
        const char* name;
        std::function<void(test::FakeHttp::Exchange&)> fail;
        bool opened;
    };
    // Some failures come from the transport; others the stream must find itself and drop a request
    // that is still running, such as a 503 head without an end or bad JSON. Shallow arrays are
    // merely ignored, so it is the depth of 65 that ends the nestedTooDeep connection.
    const Case cases[] = {
        {"noAnswer", [](auto& e) { e.fail("Host not found"); }, false},
        {"unauthorized", [](auto& e) { e.reply(401, R"({"detail":"expired"})"); }, false},
        {"serverError", [](auto& e) { e.head(503); }, false},
        {"emptyBody", [](auto& e) { e.reply(200); }, false},
        {"brokenBody",
         [this](auto& e) {
             e.head(200).data(hello(scheduler.nowMs()));
             e.fail("reset", HttpFailure::Kind::BodyRead);
         },
         true},
        {"malformedJson", [this](auto& e) { e.head(200).data(hello(scheduler.nowMs())).data("data: {nope\n\n"); },
         true},
        {"nestedTooDeep",
         [this](auto& e) {
             e.head(200)
                 .data(hello(scheduler.nowMs()))
                 .data("data: " + std::string(65, '[') + std::string(65, ']') + "\n\n");
         },
         true},
        {"neverEndingMessage",
         [](auto& e) {
             e.head(200).data("data: \"");
             const std::string chunk(256 * 1024, 'x');
             // Five chunks make 1.25 MiB, more than the decoder accepts for one message; the loop
             // stops once the stream drops the request.
             for (int i = 0; i < 5 && e.active(); ++i) e.data(chunk);
         },
         false},
    };
    for (const auto& c : cases) {
        log.clear();
        auto stream = open();
        auto& exchange = http.last();
        c.fail(exchange);
        EXPECT_FALSE(exchange.active()) << c.name;
        EXPECT_FALSE(stream->connected()) << c.name;
        EXPECT_EQ(log.empty() ? "" : log.back(), c.opened ? "close" : "") << c.name;
        EXPECT_EQ(stream->attempts(), 1) << c.name;
        const auto before = http.count();
        // The longest first delay is 1000 plus 20 %, so the reconnect is due by now whatever the
        // jitter. It stays unanswered, so exactly one request is added.
        scheduler.advance(1200);
        EXPECT_EQ(http.count(), before + 1) << c.name;
        stream->close();
    }
}

TEST_F(ChangeStreamTest, MalformedMessageStopsTheRestOfThePiece) {
    auto stream = open();
    // The stream cancels at the first bad message, so the well-formed one behind it in the same
    // piece must not be delivered.
    answered().data("data: {bad\n\ndata: {\"type\":\"chat\"}\n\n");
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(http.last().cancelled());
}

TEST_F(ChangeStreamTest, CloseWhileConnectedCallsOnCloseOnceAndNeverReconnects) {
    auto stream = open();
    answered().data(hello(scheduler.nowMs()));
    stream->close();
    stream->close();
    EXPECT_EQ(log, (std::vector<std::string>{"open", log[1], "close"}));
    EXPECT_TRUE(http.last().cancelled());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    // Longer than the longest back-off of 36000, so a leftover reconnect would show up as a second
    // request.
    scheduler.advance(120'000);
    EXPECT_EQ(http.count(), 1u);
}

TEST_F(ChangeStreamTest, CloseWhileWaitingCancelsTheReconnect) {
    auto stream = open();
    http.last().fail("refused");
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    stream->close();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.advance(60'000);
    EXPECT_EQ(http.count(), 1u);
    EXPECT_TRUE(log.empty());
}

TEST_F(ChangeStreamTest, HandlersMayCloseOrDestroyTheStream) {
    {
        // Declared before the handlers that capture it by reference. The fake answers only when
        // the test tells it to, so the pointer is assigned before a handler uses it.
        std::unique_ptr<ChangeStream> stream;
        stream = openChangeStream(api, scheduler, random, "c",
                                  {[&] { stream->close(); }, [&](const json&) { log.emplace_back("event"); },
                                   [&] { log.emplace_back("close"); }, nullptr});
        answered().data(hello(scheduler.nowMs()) + "data: {\"type\":\"chat\"}\n\n");
        EXPECT_EQ(log, (std::vector<std::string>{"close"})) << "closed in onOpen: no event follows";
        EXPECT_TRUE(http.last().cancelled());
    }
    log.clear();
    {
        std::unique_ptr<ChangeStream> stream;
        stream = openChangeStream(api, scheduler, random, "c",
                                  {nullptr,
                                   [&](const json&) {
                                       log.emplace_back("event");
                                       stream.reset();
                                   },
                                   [&] { log.emplace_back("close"); }, nullptr});
        // The first message's handler destroys the stream while it is still delivering this piece,
        // so the second message must not follow.
        answered().data("data: {\"type\":\"chat\"}\n\ndata: {\"type\":\"chat\"}\n\n");
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"event"})) << "destroying is silent and stops delivery";
        EXPECT_TRUE(http.last().cancelled());
    }
    log.clear();
    {
        std::unique_ptr<ChangeStream> stream;
        stream = openChangeStream(api, scheduler, random, "c",
                                  {nullptr, [&](const json&) { log.emplace_back("event"); }, nullptr,
                                   [&] {
                                       log.emplace_back("read");
                                       stream.reset();
                                   }});
        answered().data(hello(scheduler.nowMs()));
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"read"})) << "destroyed on a read: the piece is not decoded";
        EXPECT_TRUE(http.last().cancelled());
    }
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ChangeStreamTest, OnlyOneConnectionAtATime) {
    auto stream = open();
    stream->start();
    EXPECT_EQ(http.count(), 1u);
    http.last().fail("refused");
    stream->start();
    EXPECT_EQ(http.count(), 1u) << "start while waiting to reconnect does not jump the queue";
    scheduler.advanceToNext();
    EXPECT_EQ(http.pending().size(), 1u);
}

} // namespace
} // namespace wrenfold
