/*
 * Sends time-entry commands to the development server and checks the answers, the stored entries
 * and the messages to other devices. Most tests go through send, which wraps a command in a
 * request with its own command id, and then look at the reply or ask the server which entry is
 * running. The seeded data matters throughout: the demo user begins with seed-entry-02 running,
 * and other seeded entries are locked or deleted. Command ids must differ within a test unless a
 * repeat is meant, since a known id is answered from before.
 */
#include "devserver/DemoSeed.h"
#include "tests/devserver/DevServerFixture.h"
#include "tests/devserver/StreamReader.h"

#include <algorithm>

namespace wrenfold::devserver::test {
namespace {

// Signs the demo user in before each test and keeps the token, which the helpers use unless a test
// names another.
class CommandApiTest : public DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        token_ = signIn(kDemoEmail);
    }
    // A null client time leaves the field out of the request, and an empty token means the demo
    // user's, so a test spells out only what it varies.
    httplib::Result send(const std::string& commandId, const Json& command, const Json& clientTime = nullptr,
                         const std::string& token = {}) {
        Json body = {{"commandId", commandId}, {"command", command}};
        if (!clientTime.is_null()) {
            body["clientTime"] = clientTime;
        }
        return postJson("/api/v1/commands", body, token.empty() ? token_ : token);
    }
    // The running entry comes back whatever dates are asked for, so one day long past is enough.
    Json running() { return bodyOf(get("/api/v1/time-entries?from=2001-01-01&to=2001-01-01", token_))["running"]; }
    static Json startCommand(const std::string& id) {
        return {{"type", "start"},      {"entryId", id},         {"projectId", "proj-website"},
                {"taskId", "task-dev"}, {"workItemId", nullptr}, {"notes", "Focus"},
                {"billable", true}};
    }
    std::string token_;
};

TEST_F(CommandApiTest, StartStopsTheRunningEntryAndAnswersBoth) {
    // Must be read before the start command, which replaces the running entry.
    const std::string before = running()["id"];
    auto res = send("cmd-1", startCommand("entry-new-1"));
    ASSERT_EQ(res->status, 200) << res->body;
    const Json entries = bodyOf(res)["entries"];
    ASSERT_EQ(entries.size(), 2U);
    // The order is part of the answer: first the entry that was stopped, then the new one.
    EXPECT_EQ(entries[0]["id"], before);
    EXPECT_TRUE(entries[0]["timerStartedAt"].is_null());
    EXPECT_EQ(entries[1]["id"], "entry-new-1");
    // The command carries no version, user, workspace or zone; the server fills them in.
    EXPECT_EQ(entries[1]["version"], 1);
    EXPECT_EQ(entries[1]["userId"], "user-demo");
    EXPECT_EQ(entries[1]["workspaceId"], "ws-northwind");
    EXPECT_EQ(entries[1]["timezone"], "Europe/Copenhagen");
    EXPECT_EQ(running()["id"], "entry-new-1");
}

TEST_F(CommandApiTest, ARepeatedCommandIdIsAnsweredAsBeforeAndAppliedOnce) {
    const Json create = {{"type", "create"},          {"entryId", "entry-made"}, {"projectId", "proj-mobile"},
                         {"taskId", "task-qa"},       {"notes", "Tests"},        {"billable", true},
                         {"spentDate", "2026-03-03"}, {"durationSeconds", 1800}};
    auto first = send("cmd-create", create);
    ASSERT_EQ(first->status, 200) << first->body;
    auto again = send("cmd-create", create);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(bodyOf(again), bodyOf(first));
    // The same content under a new command id is a new command. It runs, and fails because its
    // entry id is taken, whereas the repeat above got the stored success.
    auto fresh = send("cmd-create-2", create);
    EXPECT_EQ(fresh->status, 422);
    EXPECT_EQ(bodyOf(fresh)["detail"], "Entry id already exists");
    auto refusedAgain = send("cmd-create-2", create);
    EXPECT_EQ(refusedAgain->status, 422) << "a refusal is answered as before too";
    const Json day = bodyOf(get("/api/v1/time-entries?from=2026-03-03&to=2026-03-03", token_));
    // Four requests leave one entry on that day, so the repeat was answered without being applied.
    EXPECT_EQ(day["entries"].size(), 1U);
}

TEST_F(CommandApiTest, ClientTimeIsTheMomentOfTheChange) {
    // Ten minutes back leaves room for the stop 90.5 seconds later to lie in the past as well, so
    // neither time is cut to the present.
    const std::int64_t startedAt = nowMs() - 600000;
    auto started = send("cmd-a", startCommand("entry-late"), startedAt);
    ASSERT_EQ(started->status, 200) << started->body;
    EXPECT_EQ(bodyOf(started)["entries"][1]["timerStartedAt"], startedAt);
    auto stopped = send("cmd-b", {{"type", "stop"}, {"entryId", "entry-late"}}, startedAt + 90500);
    ASSERT_EQ(stopped->status, 200) << stopped->body;
    // 90,500 ms is 90.5 seconds, which is stored as 91 whole seconds.
    EXPECT_EQ(bodyOf(stopped)["entries"][0]["accumulatedSeconds"], 91);
    EXPECT_EQ(bodyOf(stopped)["entries"][0]["updatedAt"], startedAt + 90500);
    auto future = send("cmd-c", {{"type", "restart"}, {"entryId", "entry-late"}}, nowMs() + 3600000);
    ASSERT_EQ(future->status, 200);
    // The clock is read after the answer came, so it is an upper limit for a start time taken by
    // the server; the hour added by the client would exceed it.
    EXPECT_LE(bodyOf(future)["entries"][0]["timerStartedAt"].get<std::int64_t>(), nowMs())
        << "a time in the future counts as now";
}

// A command the rules must refuse, with the status and detail expected. The flag says whether the
// answer also carries the entry as the server has it; the name becomes part of the command id.
struct Refusal {
    const char* what;
    Json command;
    int status;
    const char* detail;
    bool withEntry;
};

class CommandRefusalTest : public CommandApiTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CommandRefusalTest, AnswersAProblem) {
    auto res = send(std::string("cmd-") + GetParam().what, GetParam().command);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, GetParam().status) << res->body;
    const Json body = bodyOf(res);
    EXPECT_TRUE(body["title"].is_string());
    EXPECT_EQ(body["detail"], GetParam().detail);
    EXPECT_EQ(body.contains("entry"), GetParam().withEntry);
    if (GetParam().withEntry) {
        EXPECT_EQ(body["entry"]["id"], GetParam().command["entryId"]);
    }
}

// Conflicts and locks return the current entry, while the other refusals don't. A deleted entry is
// answered just like one that never existed. The duration is one second over the day's 86,400, and
// 30 February is missing even in the leap year 2024.
INSTANTIATE_TEST_SUITE_P(
    Rules, CommandRefusalTest,
    ::testing::Values(
        Refusal{"stale",
                {{"type", "edit"}, {"entryId", "seed-entry-03"}, {"expectedVersion", 0}, {"patch", {{"notes", "x"}}}},
                409,
                "Entry changed on another device",
                true},
        Refusal{"locked",
                {{"type", "edit"}, {"entryId", "seed-entry-09"}, {"expectedVersion", 1}, {"patch", {{"notes", "x"}}}},
                423,
                "Entry is locked",
                true},
        Refusal{"locked-delete",
                {{"type", "delete"}, {"entryId", "seed-entry-09"}, {"expectedVersion", 1}},
                423,
                "Entry is locked",
                true},
        Refusal{"missing", {{"type", "restart"}, {"entryId", "no-such-entry"}}, 404, "Entry not found", false},
        Refusal{"deleted", {{"type", "restart"}, {"entryId", "seed-entry-08"}}, 404, "Entry not found", false},
        Refusal{"duration",
                {{"type", "edit"},
                 {"entryId", "seed-entry-03"},
                 {"expectedVersion", 1},
                 {"patch", {{"durationSeconds", 86401}}}},
                422,
                "Duration must be between 0:00 and 24:00",
                false},
        Refusal{"date",
                {{"type", "edit"},
                 {"entryId", "seed-entry-03"},
                 {"expectedVersion", 1},
                 {"patch", {{"spentDate", "2024-02-30"}}}},
                422,
                "Invalid date",
                false},
        Refusal{"untrackable",
                {{"type", "start"},
                 {"entryId", "e-x"},
                 {"projectId", "proj-retainer"},
                 {"taskId", "task-support"},
                 {"notes", ""},
                 {"billable", true}},
                422,
                "That project or task type can't be tracked.",
                false}));

// A fault in the request around the command gives 400: a missing or numeric command id, a command
// that isn't an object, a client time in words. A well-formed request whose command can't be read,
// by unknown type or wrong field, gives 422.
TEST_F(CommandApiTest, MalformedRequestsAreRefusedAndNeverApplied) {
    struct Case {
        Json body;
        int status;
    };
    for (const Case& c :
         {Case{{{"command", startCommand("e1")}}, 400}, Case{{{"commandId", 5}, {"command", startCommand("e1")}}, 400},
          Case{{{"commandId", "c1"}, {"command", "start"}}, 400},
          Case{{{"commandId", "c2"}, {"command", startCommand("e1")}, {"clientTime", "soon"}}, 400},
          Case{{{"commandId", "c3"}, {"command", {{"type", "teleport"}, {"entryId", "e1"}}}}, 422},
          Case{{{"commandId", "c4"}, {"command", {{"type", "start"}, {"entryId", 7}}}}, 422}}) {
        auto res = postJson("/api/v1/commands", c.body, token_);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << c.body.dump();
        EXPECT_TRUE(bodyOf(res)["title"].is_string());
    }
    // Sent as raw text because postJson takes a JSON value, which can't be cut off in the middle.
    auto bad = client().Post("/api/v1/commands", bearer(token_), "{\"commandId\":", "application/json");
    EXPECT_EQ(bad->status, 400);
    // Had one of the start commands been applied, e1 would be running instead of the seeded entry.
    EXPECT_EQ(running()["id"], "seed-entry-02") << "nothing was applied";
}

TEST_F(CommandApiTest, AnotherUsersEntryCannotBeTouched) {
    const std::string maya = tokenFor("user-maya");
    auto res = send("cmd-maya", {{"type", "restart"}, {"entryId", "seed-entry-03"}}, nullptr, maya);
    // Someone else's entry is answered as not found, not as forbidden.
    EXPECT_EQ(res->status, 404);
    auto taken = send("cmd-maya-2", startCommand("seed-entry-03"), nullptr, maya);
    // Entry ids are shared among users, so starting with an id that another user holds is refused
    // as taken.
    EXPECT_EQ(bodyOf(taken)["detail"], "Entry id already exists");
    EXPECT_EQ(running()["id"], "seed-entry-02");
}

TEST_F(CommandApiTest, GuestsCannotSendCommands) {
    // The switch has to succeed first: it moves the session to a workspace where the user is a
    // guest, and the command that follows is judged there.
    ASSERT_EQ(postJson("/api/v1/workspace/switch", {{"workspaceId", "ws-harbor"}}, token_)->status, 200);
    EXPECT_EQ(send("cmd-guest", startCommand("e-guest"))->status, 403);
}

TEST_F(CommandApiTest, AChangeMadeOnOneDeviceReachesTheOther) {
    // A second sign-in of the same user gives another token, which is how the two devices are told
    // apart.
    const std::string phone = signIn(kDemoEmail);
    StreamReader laptop(port_, token_);
    StreamReader phoneStream(port_, phone);
    const auto greeted = [](const std::vector<Json>& m, const std::string&) {
        return !m.empty() && m.front()["type"] == "hello";
    };
    // Both streams must have had their greeting before the command is sent, or a missing message
    // could just mean that a stream wasn't connected yet.
    ASSERT_TRUE(laptop.waitFor(greeted));
    ASSERT_TRUE(phoneStream.waitFor(greeted));
    auto res = send("cmd-phone", {{"type", "stop"}, {"entryId", "seed-entry-02"}}, nullptr, phone);
    ASSERT_EQ(res->status, 200);
    // Looks through all messages so far, since others may come before it, and accepts only the one
    // that shows the entry with its timer stopped.
    EXPECT_TRUE(laptop.waitFor([](const std::vector<Json>& messages, const std::string&) {
        return std::any_of(messages.begin(), messages.end(), [](const Json& m) {
            return m.value("type", "") == "entries" && m["entries"][0]["id"] == "seed-entry-02" &&
                   m["entries"][0]["timerStartedAt"].is_null();
        });
    }));
    // Both streams were queued in the same step, so the phone's would hold it by now.
    const auto phoneMessages = phoneStream.messages();
    EXPECT_TRUE(std::none_of(phoneMessages.begin(), phoneMessages.end(), [](const Json& m) {
        return m.value("type", "") == "entries";
    })) << "the device that made the change already has it";
}

} // namespace
} // namespace wrenfold::devserver::test
