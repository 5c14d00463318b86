/*
 * Opens event streams against a running dev server and checks who receives which messages and when
 * a stream ends. A StreamReader collects each stream in the background while the test changes data
 * or injects faults through the /dev-admin routes. Tests that expect a change on a stream first
 * wait for its "hello", which shows that the stream is open. Where a message must be absent, the
 * test first waits for some later event, so that the absence means something.
 */
#include "devserver/DemoSeed.h"
#include "devserver/StreamHub.h"
#include "tests/devserver/DevServerFixture.h"
#include "tests/devserver/StreamReader.h"

namespace wrenfold::devserver::test {
namespace {

class StreamApiTest : public DevServerFixture {
protected:
    // The base set-up has to run first, because signIn needs its server. token_ is then one
    // session of the demo user; tests sign in again when they need a second one.
    void SetUp() override {
        DevServerFixture::SetUp();
        token_ = signIn(kDemoEmail);
    }
    // value() with a default lets messages without a "type" count as no match.
    static bool hasType(const std::vector<Json>& messages, const char* type) {
        return std::any_of(messages.begin(), messages.end(),
                           [type](const Json& m) { return m.value("type", "") == type; });
    }
    // Takes the unused second parameter so that it can be passed to waitFor directly as its
    // condition.
    static bool greeted(const std::vector<Json>& messages, const std::string&) { return hasType(messages, "hello"); }
    std::string token_;
};

TEST_F(StreamApiTest, HelloComesFirstWithTheServiceClock) {
    StreamReader stream(port_, token_);
    ASSERT_TRUE(stream.waitFor(greeted));
    EXPECT_EQ(stream.status(), 200);
    const auto messages = stream.messages();
    EXPECT_EQ(messages.front()["type"], "hello");
    // Allows the service clock to be up to a minute behind the time of the check.
    EXPECT_GT(messages.front()["serverTime"].get<std::int64_t>(), nowMs() - 60000);
    // Keep-alives are comments, which messages() leaves out, so only the raw text can show them.
    EXPECT_TRUE(stream.waitFor([](const auto&, const std::string& raw) {
        return raw.find(": keep-alive\n\n") != std::string::npos;
    })) << "idle streams carry keep-alive comments";
}

TEST_F(StreamApiTest, AChangeOnOneDeviceReachesEveryStreamOfTheUser) {
    // A second sign-in of the same user gives another session, standing for another device.
    const std::string other = signIn(kDemoEmail);
    StreamReader first(port_, token_);
    StreamReader second(port_, other);
    StreamReader stranger(port_, tokenFor("user-maya"));
    ASSERT_TRUE(first.waitFor(greeted));
    ASSERT_TRUE(second.waitFor(greeted));
    ASSERT_TRUE(stranger.waitFor(greeted));

    auto edit = postJson("/dev-admin/entries/seed-entry-03", {{"notes", "Changed on the phone"}});
    ASSERT_EQ(edit->status, 200) << edit->body;
    for (StreamReader* stream : {&first, &second}) {
        EXPECT_TRUE(stream->waitFor([](const std::vector<Json>& messages, const std::string&) {
            return std::any_of(messages.begin(), messages.end(), [](const Json& m) {
                // The && order matters: "entries" is looked into only once the type says that the
                // message carries it.
                return m.value("type", "") == "entries" && m["entries"][0]["notes"] == "Changed on the phone" &&
                       m["entries"][0]["version"] == 2;
            });
        }));
    }
    auto item = postJson("/dev-admin/work-items/wi-105", {{"status", "in_progress"}});
    ASSERT_EQ(item->status, 200);
    EXPECT_TRUE(first.waitFor([](const std::vector<Json>& messages, const std::string&) {
        return std::any_of(messages.begin(), messages.end(), [](const Json& m) {
            return m.value("type", "") == "work_items" && m["workItemId"] == "wi-105";
        });
    }));
    // Work items are the workspace's, so the other member hears of them too; entries stay private.
    EXPECT_TRUE(stranger.waitFor(
        [](const std::vector<Json>& messages, const std::string&) { return hasType(messages, "work_items"); }));
    // The entry edit was answered before the work item was changed, and the work item's message
    // has already arrived here. An entries message for this user would therefore have come before
    // it.
    EXPECT_FALSE(hasType(stranger.messages(), "entries"));
    EXPECT_EQ(bodyOf(get("/api/v1/work-items", token_))["items"][4]["status"], "in_progress");
}

TEST_F(StreamApiTest, SigningOutEndsThatSessionsStreamsAndNothingMoreReachesThem) {
    const std::string other = signIn(kDemoEmail);
    StreamReader signedOut(port_, token_);
    StreamReader staying(port_, other);
    ASSERT_TRUE(signedOut.waitFor(greeted));
    ASSERT_TRUE(staying.waitFor(greeted));

    auto out = client().Post("/api/auth/sign-out", bearer(token_), "", "application/json");
    ASSERT_TRUE(out);
    ASSERT_EQ(out->status, 200);
    // Waiting for the end before the next edit makes sure that the edit falls after the sign-out
    // has taken effect on the stream.
    EXPECT_TRUE(signedOut.waitForEnd()) << "the signed-out session's stream ended";

    ASSERT_EQ(postJson("/dev-admin/entries/seed-entry-03", {{"notes", "After the sign-out"}})->status, 200);
    const auto changed = [](const std::vector<Json>& messages, const std::string&) {
        return std::any_of(messages.begin(), messages.end(), [](const Json& m) {
            return m.value("type", "") == "entries" && m["entries"][0]["notes"] == "After the sign-out";
        });
    };
    // Also proves that the edit was sent out, which gives the next check its meaning: the ended
    // stream was passed over, not merely early.
    EXPECT_TRUE(staying.waitFor(changed)) << "the other device's session goes on";
    EXPECT_FALSE(hasType(signedOut.messages(), "entries")) << signedOut.raw();
    EXPECT_EQ(get("/api/v1/stream", token_)->status, 401);
}

TEST_F(StreamApiTest, RevokingAUsersSessionsEndsTheirStreams) {
    StreamReader first(port_, token_);
    StreamReader second(port_, signIn(kDemoEmail));
    StreamReader stranger(port_, tokenFor("user-maya"));
    for (StreamReader* open : {&first, &second, &stranger}) ASSERT_TRUE(open->waitFor(greeted));
    ASSERT_EQ(postJson("/dev-admin/revoke", {{"email", kDemoEmail}})->status, 200);
    EXPECT_TRUE(first.waitForEnd());
    EXPECT_TRUE(second.waitForEnd());
    // With a limit of zero this only reads the current state. It comes after both other streams
    // have ended, when the revocation has visibly done its work.
    EXPECT_FALSE(stranger.waitForEnd(std::chrono::milliseconds(0))) << "another user's stream stays";
}

TEST_F(StreamApiTest, OneUserSigningInAgainAndAgainHoldsAtMostTheirOwnShareOfStreams) {
    // Four streams on each of ten sessions: forty, past the user's cap of thirty-two.
    constexpr std::size_t kSessions = 10;
    const std::size_t kCap = DevServerOptions{}.maxStreamsPerUser;
    std::vector<std::unique_ptr<StreamReader>> streams;
    for (std::size_t s = 0; s < kSessions; ++s) {
        const std::string session = tokenFor("user-demo");
        // Fills each session exactly to its own limit and no further, so the streams that end do
        // so because of the user's cap and not the session's.
        for (std::size_t i = 0; i < StreamHub::kMaxStreamsPerSession; ++i) {
            streams.push_back(std::make_unique<StreamReader>(port_, session));
            // Waiting for each greeting before opening the next stream fixes their age order,
            // which the index checks below rely on.
            ASSERT_TRUE(streams.back()->waitFor(greeted));
        }
    }
    // Also guards the unsigned subtraction below, which would wrap around if there were fewer
    // streams than the cap. With 40 streams and a cap of 32, indexes 0 to 7 must end, which is all
    // of the first two sessions, and 8 to 39 stay.
    ASSERT_GT(streams.size(), kCap);
    // The oldest ones end, whatever session they belong to.
    for (std::size_t i = 0; i < streams.size() - kCap; ++i) {
        EXPECT_TRUE(streams[i]->waitForEnd()) << "stream " << i;
    }
    for (std::size_t i = streams.size() - kCap; i < streams.size(); ++i) {
        EXPECT_FALSE(streams[i]->waitForEnd(std::chrono::milliseconds(0))) << "stream " << i;
    }
    StreamReader other(port_, tokenFor("user-maya"));
    EXPECT_TRUE(other.waitFor(greeted)) << "another user still gets a stream";
}

TEST_F(StreamApiTest, TheSkipHelloFaultLeavesOnlyKeepAlives) {
    ASSERT_EQ(postJson("/dev-admin/stream-hello", {{"skip", true}})->status, 200);
    StreamReader silent(port_, token_);
    // The keep-alive proves that the stream is open and delivering, so a missing hello is not just
    // a late one.
    ASSERT_TRUE(silent.waitFor(
        [](const auto&, const std::string& raw) { return raw.find(": keep-alive") != std::string::npos; }));
    EXPECT_FALSE(hasType(silent.messages(), "hello"));
    ASSERT_EQ(postJson("/dev-admin/stream-hello", {{"skip", false}})->status, 200);
    StreamReader greetedStream(port_, token_);
    EXPECT_TRUE(greetedStream.waitFor(greeted));
}

TEST_F(StreamApiTest, TheCutStreamFaultEndsTheStreamHalfwayThroughAMessage) {
    ASSERT_EQ(postJson("/dev-admin/faults", {{"path", "/api/v1/stream"}, {"action", "cut-stream"}})->status, 201);
    StreamReader cut(port_, token_);
    // The hello arrives whole even with the fault set; it is the edit's message that gets cut.
    ASSERT_TRUE(cut.waitFor(greeted));
    ASSERT_EQ(postJson("/dev-admin/entries/seed-entry-03", {{"notes", "Cut short"}})->status, 200);
    ASSERT_TRUE(cut.waitForEnd());
    const std::string raw = cut.raw();
    // Finds the end of the last complete block. What follows must start with "data: " and hold at
    // least one more byte, so the cut fell inside a message and not between two.
    const auto lastWhole = raw.rfind("\n\n");
    ASSERT_NE(lastWhole, std::string::npos);
    EXPECT_EQ(raw.compare(lastWhole + 2, 6, "data: "), 0) << "a message began after the last whole one: " << raw;
    EXPECT_LT(lastWhole + 2 + 6, raw.size());
    // messages() returns only blocks closed by a blank line, so the cut one must not show up as a
    // change.
    EXPECT_FALSE(hasType(cut.messages(), "entries"));

    StreamReader whole(port_, token_);
    EXPECT_TRUE(whole.waitFor(greeted)) << "the fault took one stream only";
}

TEST_F(StreamApiTest, StreamsBeyondTheLimitAreTurnedAwayAndRequestsStillServed) {
    // The restarted server gets a fresh sign-in, which replaces the token from SetUp.
    restart([](DevServerOptions& options) { options.maxStreams = 3; });
    token_ = signIn(kDemoEmail);
    const std::string other = signIn(kDemoEmail);
    StreamReader a(port_, token_);
    StreamReader b(port_, token_);
    StreamReader c(port_, other);
    for (StreamReader* open : {&a, &b, &c}) ASSERT_TRUE(open->waitFor(greeted));

    // This is the fourth stream in total but only the second on its session, so it is the
    // server-wide limit that refuses it.
    StreamReader refused(port_, other);
    // The status is read only after the request has ended; before an answer arrives it would still
    // be 0.
    ASSERT_TRUE(refused.waitForEnd());
    EXPECT_EQ(refused.status(), 503);
    EXPECT_EQ(server_->hub().listenerCount(), 3U);
    EXPECT_EQ(get("/api/v1/work-items", token_)->status, 200) << "open streams leave threads for requests";
}

TEST_F(StreamApiTest, AStreamNeedsASession) {
    auto res = get("/api/v1/stream", "made-up");
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(server_->hub().listenerCount(), 0U);
}

TEST_F(StreamApiTest, StoppingTheServerEndsOpenStreams) {
    StreamReader a(port_, token_);
    StreamReader b(port_, token_);
    ASSERT_TRUE(a.waitFor(greeted));
    ASSERT_TRUE(b.waitFor(greeted));
    EXPECT_EQ(server_->hub().listenerCount(), 2U);
    server_->stop();
    EXPECT_TRUE(a.waitForEnd(std::chrono::seconds(5)));
    EXPECT_TRUE(b.waitForEnd(std::chrono::seconds(5)));
}

TEST_F(StreamApiTest, AClientThatGoesAwayFreesItsStream) {
    {
        // Leaving the block runs the reader's destructor, which cancels the request and joins its
        // thread, so the client side is finished before the polling starts.
        StreamReader gone(port_, token_);
        ASSERT_TRUE(gone.waitFor(greeted));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The server may notice the closed connection later than the client, so the count is polled
    // for up to ten seconds.
    while (server_->hub().listenerCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        (void)client().Get("/api/v1/auth-providers"); // paces the wait without sleeping
    }
    EXPECT_EQ(server_->hub().listenerCount(), 0U);
}

} // namespace
} // namespace wrenfold::devserver::test
