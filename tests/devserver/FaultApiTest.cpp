/*
 * Exercises the admin endpoints that make the service misbehave on request: failing, dropping or
 * stalling chosen requests, shifting its clock, and listing the commands it took. The usual
 * pattern is to register a fault, send ordinary API requests that should meet it, then send one
 * more to see that the fault has been used up or cleared. Faults are set without a token, while
 * the API requests carry the demo user's.
 */
#include "devserver/DemoSeed.h"
#include "tests/devserver/DevServerFixture.h"

namespace wrenfold::devserver::test {
namespace {

class FaultApiTest : public DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        token_ = signIn(kDemoEmail);
    }
    std::string token_;
};

TEST_F(FaultApiTest, TheNextRequestsToAPathFailWithTheStatus) {
    // With a count of 2 the fault is spent by the two requests in the loop, and the third gets
    // through.
    ASSERT_EQ(postJson("/dev-admin/faults",
                       {{"path", "/api/v1/bootstrap"}, {"action", "status"}, {"status", 503}, {"count", 2}})
                  ->status,
              201);
    for (int i = 0; i < 2; ++i) {
        auto res = get("/api/v1/bootstrap", token_);
        EXPECT_EQ(res->status, 503);
        EXPECT_EQ(bodyOf(res)["title"], "Service Unavailable");
        // An injected failure still carries the service clock, like a genuine answer.
        EXPECT_TRUE(res->has_header("server-time"));
    }
    EXPECT_EQ(get("/api/v1/bootstrap", token_)->status, 200);
    EXPECT_EQ(get("/api/v1/work-items", token_)->status, 200) << "other paths are untouched";
}

TEST_F(FaultApiTest, AFaultCanNameAMethod) {
    ASSERT_EQ(
        postJson("/dev-admin/faults",
                 {{"path", "/api/v1/workspace/switch"}, {"method", "POST"}, {"action", "status"}, {"status", 500}})
            ->status,
        201);
    // The GET finds no route and gets its normal 404. It must not use up the fault either, as the
    // POST after it still has to fail.
    EXPECT_EQ(get("/api/v1/workspace/switch", token_)->status, 404);
    EXPECT_EQ(postJson("/api/v1/workspace/switch", {{"workspaceId", "ws-harbor"}}, token_)->status, 500);
    EXPECT_EQ(bodyOf(get("/api/v1/bootstrap", token_))["workspace"]["id"], "ws-northwind")
        << "the failed switch did nothing";
}

TEST_F(FaultApiTest, ADroppedConnectionGivesNoAnswer) {
    // No count is given, so the fault serves one request and the next one succeeds.
    ASSERT_EQ(postJson("/dev-admin/faults", {{"path", "/api/v1/bootstrap"}, {"action", "drop"}})->status, 201);
    auto dropped = get("/api/v1/bootstrap", token_);
    EXPECT_FALSE(dropped);
    EXPECT_EQ(get("/api/v1/bootstrap", token_)->status, 200);
}

TEST_F(FaultApiTest, DropAfterDoesTheWorkButGivesNoAnswer) {
    // Here the request is carried out and only the answer is lost, which leaves the client unable
    // to tell whether its switch happened.
    ASSERT_EQ(postJson("/dev-admin/faults", {{"path", "/api/v1/workspace/switch"}, {"action", "drop-after"}})->status,
              201);
    auto dropped = postJson("/api/v1/workspace/switch", {{"workspaceId", "ws-harbor"}}, token_);
    EXPECT_FALSE(dropped) << "the connection ends before any status line";
    EXPECT_EQ(bodyOf(get("/api/v1/bootstrap", token_))["workspace"]["id"], "ws-harbor") << "the switch was done";
    EXPECT_EQ(postJson("/api/v1/workspace/switch", {{"workspaceId", "ws-northwind"}}, token_)->status, 200)
        << "one use only";
}

TEST_F(FaultApiTest, TheCommandsTakenFromAUserAreListedOnceEachInOrder) {
    const Json start = {{"type", "start"},      {"entryId", "entry-listed"}, {"projectId", "proj-website"},
                        {"taskId", "task-dev"}, {"notes", "Focus"},          {"billable", true}};
    const auto send = [&](const std::string& commandId, const Json& command) {
        return postJson("/api/v1/commands", {{"commandId", commandId}, {"command", command}}, token_)->status;
    };
    ASSERT_EQ(send("cmd-a", start), 200);
    // The same id sent again is answered 200 as before and must add no second line to the list.
    // Under a new id the same start is refused, because its entry already exists, yet that refusal
    // is listed too.
    ASSERT_EQ(send("cmd-a", start), 200) << "a repeat";
    ASSERT_EQ(send("cmd-b", start), 422) << "the same start under a new id";
    ASSERT_EQ(send("cmd-c", {{"type", "stop"}, {"entryId", "entry-listed"}}), 200);
    const std::string other = tokenFor("user-maya");
    ASSERT_FALSE(other.empty());
    // Only the arrival of an answer is asserted. What matters is that this command, sent by
    // another user, stays out of the list below.
    ASSERT_TRUE(postJson("/api/v1/commands", {{"commandId", "cmd-maya"}, {"command", start}}, other));

    // The %40 is an @ encoded for the query string.
    auto listed = client().Get("/dev-admin/commands?email=demo%40wrenfold.test");
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->status, 200);
    const Json expected = Json::array({{{"commandId", "cmd-a"}, {"status", 200}},
                                       {{"commandId", "cmd-b"}, {"status", 422}},
                                       {{"commandId", "cmd-c"}, {"status", 200}}});
    // Comparing whole arrays checks the number, the order and the statuses at once.
    EXPECT_EQ(bodyOf(listed)["commands"], expected);
    EXPECT_EQ(client().Get("/dev-admin/commands")->status, 422);
}

TEST_F(FaultApiTest, TheServiceClockCanRunAheadOrBehindUntilCleared) {
    const auto serverTime = [this] {
        return std::stoll(get("/api/v1/bootstrap", token_)->get_header_value("server-time"));
    };
    ASSERT_EQ(postJson("/dev-admin/clock", {{"offsetMs", 3'600'000}})->status, 200);
    // The offset is one hour in milliseconds, and a minute either way allows for the time the
    // request takes.
    EXPECT_NEAR(static_cast<double>(serverTime() - nowMs()), 3'600'000.0, 60'000.0);
    ASSERT_EQ(postJson("/dev-admin/clock", {{"offsetMs", -3'600'000}})->status, 200);
    // A new offset replaces the earlier one; if they were added, the difference would be near
    // zero.
    EXPECT_NEAR(static_cast<double>(serverTime() - nowMs()), -3'600'000.0, 60'000.0);
    // Text, a fraction and 31 days are refused. The last is 2678400000 ms, more than a 32-bit int
    // holds, so the LL suffix makes the product 64 bits wide.
    for (const Json& bad :
         {Json{{"offsetMs", "1h"}}, Json{{"offsetMs", 1.5}}, Json{{"offsetMs", 31LL * 24 * 3'600'000}}}) {
        EXPECT_EQ(postJson("/dev-admin/clock", bad)->status, 422) << bad.dump();
    }
    auto cleared = client().Delete("/dev-admin/faults");
    ASSERT_TRUE(cleared);
    // Clearing the faults also puts the clock back.
    EXPECT_NEAR(static_cast<double>(serverTime() - nowMs()), 0.0, 60'000.0);
}

TEST_F(FaultApiTest, AStalledRequestOutlastsTheClientsPatience) {
    ASSERT_EQ(
        postJson("/dev-admin/faults", {{"path", "/api/v1/bootstrap"}, {"action", "stall"}, {"stallMs", 60000}})->status,
        201);
    // A client of its own, because the fixture's would wait ten seconds before giving up.
    httplib::Client impatient("127.0.0.1", port_);
    impatient.set_read_timeout(1, 0);
    auto stalled = impatient.Get("/api/v1/bootstrap", bearer(token_));
    EXPECT_FALSE(stalled);
    // A read error, not a connection error: the server accepted the request and then kept silent
    // for longer than one second.
    EXPECT_EQ(stalled.error(), httplib::Error::Read);
    // TearDown stops the server, which must end the stall rather than wait a minute.
}

TEST_F(FaultApiTest, ClearingRemovesPendingFaults) {
    ASSERT_EQ(
        postJson("/dev-admin/faults", {{"path", "/api/v1/bootstrap"}, {"action", "status"}, {"count", 5}})->status,
        201);
    // All five uses are still pending at this point, so the 200 below can only come from the
    // clearing.
    EXPECT_EQ(client().Delete("/dev-admin/faults")->status, 200);
    EXPECT_EQ(get("/api/v1/bootstrap", token_)->status, 200);
}

TEST_F(FaultApiTest, BadFaultsAreRefused) {
    // These are a missing path, a missing action, an unknown action, a status of 200, a count of
    // zero and a stall that is too long.
    for (const Json& body : {Json{{"action", "status"}}, Json{{"path", "/x"}}, Json{{"path", "/x"}, {"action", "boom"}},
                             Json{{"path", "/x"}, {"action", "status"}, {"status", 200}},
                             Json{{"path", "/x"}, {"action", "status"}, {"count", 0}},
                             Json{{"path", "/x"}, {"action", "stall"}, {"stallMs", 999999}}}) {
        EXPECT_EQ(postJson("/dev-admin/faults", body)->status, 422) << body.dump();
    }
    EXPECT_EQ(postJson("/dev-admin/entries/seed-entry-01", {{"billable", "yes"}})->status, 422);
    EXPECT_EQ(postJson("/dev-admin/entries/no-such-entry", {{"notes", "x"}})->status, 404);
}

TEST_F(FaultApiTest, WithoutTheFlagThereIsNoAdminEndpoint) {
    restart([](DevServerOptions& o) { o.devAdmin = false; });
    // The token from SetUp came from the server that restart has just replaced, so a new sign-in
    // is needed.
    const std::string token = signIn(kDemoEmail);
    for (const char* path :
         {"/dev-admin/faults", "/dev-admin/revoke", "/dev-admin/stream-hello", "/dev-admin/entries/seed-entry-01"}) {
        // One body carries keys for several of these endpoints. The answer must be 404 and not
        // 422, which shows that the paths don't exist at all.
        EXPECT_EQ(postJson(path, {{"path", "/api/v1/bootstrap"}, {"action", "status"}, {"email", kDemoEmail}})->status,
                  404)
            << path;
    }
    EXPECT_EQ(get("/api/v1/bootstrap", token)->status, 200);
}

} // namespace
} // namespace wrenfold::devserver::test
