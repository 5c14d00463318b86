/*
 * Drives the store's queue of commands through a fake HTTP port and a virtual scheduler. A
 * dispatch is checked against the rules, shown in the snapshot at once, queued in the outbox and
 * sent when no earlier command is in the way. The answer then decides: a success or a refusal
 * removes the command, while a lost connection, a server error or an expired session keeps it.
 * What is visible is the confirmed state with the queued commands applied on top, so dropping a
 * command also takes back its change. Time moves only when a test advances the scheduler, which
 * makes the delays exact.
 */
#include "tests/sync/store/StoreFixture.h"

#include <gmock/gmock.h>

namespace wrenfold::test {
namespace {

using ::testing::Eq;
using ::testing::IsNull;
using ::testing::NotNull;

class OutboxTest : public StoreFixture {
protected:
    // Started and loaded, with one stopped entry "e1" of version 6 confirmed.
    void SetUp() override {
        makeStarted();
        // Version 6 is what the edits below build on: an edit naming 6 is accepted, while one
        // naming 5 or 99 is refused by the rules.
        store->merge({makeEntry("e1", "2026-01-01", 6)}, true);
    }

    // Returns the id of the new entry, not of the command. It uses EXPECT because a fatal ASSERT
    // cannot be used in a function that returns a value.
    std::string startNew() {
        std::string id = store->newId();
        auto result = store->dispatch(startCommand(id));
        EXPECT_TRUE(result.ok) << result.message;
        return id;
    }
};

TEST_F(OutboxTest, DispatchBeforeAnyWorkspaceRecordIsNotReady) {
    make(false);
    auto result = store->dispatch(startCommand(store->newId()));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Not ready");
    EXPECT_TRUE(store->outbox().empty());
}

TEST_F(OutboxTest, DispatchShowsTheChangeAtOnceAndSendsItWithItsCommandId) {
    // The setup has published already, so only the growth from here on counts.
    const int before = publications;
    const std::string id = startNew();
    ASSERT_THAT(visible(id), NotNull());
    EXPECT_EQ(snapshot()->running->id, id);
    EXPECT_EQ(snapshot()->status.pending, 1u);
    EXPECT_GT(publications, before);

    auto* sent = pendingCommand();
    ASSERT_THAT(sent, NotNull());
    const auto body = sent->jsonBody();
    EXPECT_EQ(body["commandId"], store->outbox().front().commandId);
    EXPECT_EQ(body["command"], startCommand(id));
    // The command leaves in the same virtual millisecond it was created in, far below the 3000 ms
    // from which its time is sent along.
    EXPECT_FALSE(body.contains("clientTime"));
    EXPECT_EQ(sent->header("authorization"), "Bearer token-1");

    // Copied by value before the answer replaces the state behind the pointer. The service then
    // confirms exactly what was shown, so the running timer must not change.
    auto confirmedCopy = *visible(id);
    answerCommand(200, {{"entries", entriesJson({confirmedCopy})}});
    EXPECT_TRUE(store->outbox().empty());
    EXPECT_EQ(snapshot()->status.pending, 0u);
    EXPECT_THAT(store->confirmed().find(id), NotNull());
    EXPECT_EQ(snapshot()->running->id, id);
}

TEST_F(OutboxTest, StoppingAStoppedTimerIsQueuedAndSent) {
    // Stopping e1 changes nothing but passes the rules. Later tests rely on this to queue any
    // number of valid commands.
    auto result = store->dispatch(stopCommand("e1"));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(store->outbox().size(), 1u);
    ASSERT_THAT(pendingCommand(), NotNull());
    EXPECT_EQ(pendingCommand()->jsonBody()["command"], stopCommand("e1"));
}

TEST_F(OutboxTest, RuleFailuresAnswerTheRulesMessageAndQueueNothing) {
    // The edit names version 5 while the entry is at 6. Both this and the unknown id below are
    // refused locally, before any request is made.
    auto result = store->dispatch(editNotesCommand("e1", 5, "stale"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Entry changed on another device");
    result = store->dispatch(stopCommand("missing"));
    EXPECT_EQ(result.message, "Entry not found");
    EXPECT_TRUE(store->outbox().empty());
    EXPECT_THAT(pendingCommand(), IsNull());
}

TEST_F(OutboxTest, CommandsGoOutOneAtATimeInOrder) {
    const std::string first = startNew();
    ASSERT_TRUE(store->dispatch(stopCommand(first)).ok);
    ASSERT_TRUE(store->dispatch(editNotesCommand("e1", 6, "later")).ok);
    EXPECT_EQ(rt.http.pending().size(), 2u); // the stream and the first command only
    std::vector<std::string> sentTypes;
    // No time is advanced in this loop: each success has to release the next command by itself.
    for (int i = 0; i < 3; ++i) {
        auto* sent = pendingCommand();
        ASSERT_THAT(sent, NotNull());
        sentTypes.push_back(sent->jsonBody()["command"]["type"]);
        sent->replyJson(200, {{"entries", nlohmann::json::array()}});
    }
    EXPECT_EQ(sentTypes, (std::vector<std::string>{"start", "stop", "edit"}));
    EXPECT_TRUE(store->outbox().empty());
}

TEST_F(OutboxTest, ASuccessWithoutEntriesOnlyRemovesTheCommand) {
    ASSERT_TRUE(store->dispatch(editNotesCommand("e1", 6, "changed")).ok);
    // Taken after the dispatch, so the command's own request is included and one more request of
    // any kind would show.
    const std::size_t before = rt.http.count();
    answerCommand(200, nlohmann::json());
    EXPECT_TRUE(store->outbox().empty());
    // The edit existed only as a queued command. With that gone and no entry in the answer, the
    // confirmed notes are still the old ones.
    EXPECT_EQ(store->confirmed().find("e1")->notes, "notes of e1");
    EXPECT_EQ(rt.http.count(), before) << "nothing to ask the service for";
}

// A success whose entries cannot be read: the command is done, and the service's copy is
// fetched instead of letting the change vanish or sending it again.
struct UnreadableSuccess {
    const char* name;
    std::string body;
    bool brokenOff = false; // the body stops after these bytes
};

class UnreadableSuccessTest : public OutboxTest, public ::testing::WithParamInterface<UnreadableSuccess> {};

TEST_P(UnreadableSuccessTest, RemovesTheCommandAndResyncs) {
    // A range has to be in view, or the resync would have no days to ask for again.
    store->setRange("2025-12-29", "2026-01-04");
    answerRange({makeEntry("e1", "2026-01-01", 6)});
    ASSERT_TRUE(store->dispatch(editNotesCommand("e1", 6, "mine")).ok);
    auto* sent = pendingCommand();
    if (GetParam().brokenOff) {
        // The 200 arrives before the connection breaks. That status already settles that the
        // command was accepted, so the lost body must lead neither to a resend nor to an offline
        // status.
        sent->head(200, {{"content-type", "application/json"}}).data(GetParam().body);
        sent->fail("Connection reset by peer", HttpFailure::Kind::BodyRead);
    } else {
        sent->reply(200, GetParam().body, {{"content-type", "application/json"}});
    }
    EXPECT_TRUE(store->outbox().empty());
    EXPECT_TRUE(snapshot()->status.online);
    EXPECT_THAT(pendingCommand(), IsNull()) << "the service has it already";
    EXPECT_THAT(pendingGet("/api/v1/bootstrap"), NotNull());
    ASSERT_THAT(pendingGet("/api/v1/time-entries?from=2025-12-29&to=2026-01-04"), NotNull());
    // The edit went with the command, and only the service's copy, now at version 7, brings it
    // back into view.
    auto accepted = makeEntry("e1", "2026-01-01", 7);
    accepted.notes = "mine";
    answerRange({accepted});
    EXPECT_EQ(visible("e1")->notes, "mine");
}

// Each body fails at a different stage. In the first, the byte E9 announces a three-byte UTF-8
// sequence but a quote follows; the second and third are valid JSON of the wrong shape; the last
// two do not parse. The names become part of the test names, so they may hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Bodies, UnreadableSuccessTest,
    ::testing::Values(UnreadableSuccess{"InvalidUtf8", "{\"entries\":[{\"id\":\"e1\",\"notes\":\"caf\xE9\"}]}"},
                      UnreadableSuccess{"EntryTheCoreRejects", R"({"entries":[{"id":"e1","version":"seven"}]})"},
                      UnreadableSuccess{"EntriesNotAList", R"({"entries":{"id":"e1"}})"},
                      UnreadableSuccess{"NotJson", "<html>saved</html>"},
                      UnreadableSuccess{"BrokenOff", "{\"entries\":[", true}),
    [](const auto& param) { return std::string(param.param.name); });

struct LateCase {
    std::int64_t waitedMs;
    bool carriesClientTime;
};

class ClientTimeTest : public OutboxTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(ClientTimeTest, OnlyCommandsSentMoreThan3000MsLaterCarryTheirTime) {
    // Hold the command back with a 401, then let a workspace load resume sending at the moment wanted.
    startNew();
    const std::int64_t createdAt = store->outbox().front().createdAt;
    // A 401 keeps the command queued and sets no retry going, so advancing the clock cannot send
    // it too early.
    answerCommand(401, nlohmann::json());
    rt.scheduler.advance(GetParam().waitedMs);
    store->resync();
    answerBootstrap();
    auto* resent = pendingCommand();
    ASSERT_THAT(resent, NotNull());
    const auto body = resent->jsonBody();
    EXPECT_EQ(body.contains("clientTime"), GetParam().carriesClientTime);
    if (GetParam().carriesClientTime) {
        // The time sent is that of the dispatch, not of the resend.
        EXPECT_EQ(body["clientTime"], createdAt);
    }
}

// The limit itself does not count as late: 3000 ms sends no time, 3001 ms does.
INSTANTIATE_TEST_SUITE_P(Threshold, ClientTimeTest,
                         ::testing::Values(LateCase{3000, false}, LateCase{3001, true}, LateCase{60000, true}));

TEST_F(OutboxTest, RetriesBackOffWithoutJitterAndASuccessResetsTheDelay) {
    startNew();
    std::vector<std::int64_t> waits;
    for (int failure = 0; failure < 7; ++failure) {
        auto* sent = pendingCommand();
        ASSERT_THAT(sent, NotNull()) << "attempt " << failure;
        sent->fail("Connection refused");
        EXPECT_FALSE(snapshot()->status.online);
        EXPECT_EQ(snapshot()->status.pending, 1u);
        const auto wait = rt.scheduler.nextDelay();
        ASSERT_TRUE(wait.has_value());
        // The next timer due may be the sleep detector; step until the command goes out again.
        const std::int64_t startedAt = rt.scheduler.nowMs();
        while (!pendingCommand()) rt.scheduler.advanceToNext();
        waits.push_back(rt.scheduler.nowMs() - startedAt);
    }
    // The wait doubles from 1000 ms up to 16000; the next doubling would give 32000 and is capped
    // at 30000, where it stays.
    EXPECT_EQ(waits, (std::vector<std::int64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));

    answerCommand(200, {{"entries", nlohmann::json::array()}});
    EXPECT_TRUE(snapshot()->status.online);
    EXPECT_EQ(store->retryDelayMs(), 1000);
    startNew();
    pendingCommand()->fail();
    const std::int64_t startedAt = rt.scheduler.nowMs();
    while (!pendingCommand()) rt.scheduler.advanceToNext();
    EXPECT_EQ(rt.scheduler.nowMs() - startedAt, 1000);
}

TEST_F(OutboxTest, AServerErrorCutShortKeepsTheCommandStaysOnlineAndBacksOff) {
    startNew();
    const std::string commandId = store->outbox().front().commandId;
    std::vector<std::int64_t> waits;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto* sent = pendingCommand();
        ASSERT_THAT(sent, NotNull()) << "attempt " << attempt;
        EXPECT_EQ(sent->jsonBody()["commandId"], commandId) << "the same command, so the service knows the repeat";
        // A status line proves that the service was reached, so the store stays online, unlike
        // after a refused connection. The delays grow in the same way for both.
        sent->head(503, {{"content-type", "application/json"}}).data("{\"title\":");
        sent->fail("Connection reset by peer", HttpFailure::Kind::BodyRead);
        EXPECT_TRUE(snapshot()->status.online) << "an answer arrived";
        EXPECT_EQ(store->outbox().size(), 1u);
        const std::int64_t startedAt = rt.scheduler.nowMs();
        while (!pendingCommand()) rt.scheduler.advanceToNext();
        waits.push_back(rt.scheduler.nowMs() - startedAt);
    }
    EXPECT_EQ(waits, (std::vector<std::int64_t>{1000, 2000, 4000}));
}

TEST_F(OutboxTest, AServerErrorRetriesButStaysOnline) {
    startNew();
    answerCommand(502, {{"title", "Bad gateway"}});
    EXPECT_TRUE(snapshot()->status.online);
    EXPECT_EQ(store->outbox().size(), 1u);
    EXPECT_TRUE(snapshot()->notices.empty());
}

TEST_F(OutboxTest, NetworkBackRetriesAtOnceWithTheFirstDelay) {
    startNew();
    // Three failures use up the waits of 1000, 2000 and 4000 ms. The fourth schedules 8000, and
    // retryDelayMs() then reads 16000 because it holds the wait for the failure after that.
    for (int i = 0; i < 3; ++i) {
        pendingCommand()->fail();
        while (!pendingCommand()) rt.scheduler.advanceToNext();
    }
    pendingCommand()->fail();
    EXPECT_EQ(store->retryDelayMs(), 16000);
    // The clock is not advanced here, so the resend comes from the signal and not from the 8000 ms
    // timer.
    rt.platform.fireNetworkBack();
    EXPECT_THAT(pendingCommand(), NotNull());
    EXPECT_EQ(store->retryDelayMs(), 1000);
}

TEST_F(OutboxTest, AConflictShowsTheServicesVersionDropsTheCommandAndReloadsTheRange) {
    store->setRange("2025-12-29", "2026-01-04");
    answerRange({makeEntry("e1", "2026-01-01", 6)});
    ASSERT_TRUE(store->dispatch(editNotesCommand("e1", 6, "mine")).ok);
    EXPECT_EQ(visible("e1")->notes, "mine");

    // The conflict answer carries the service's entry, which is confirmed at once; the reload of
    // the range comes on top of it.
    auto theirs = makeEntry("e1", "2026-01-01", 7);
    theirs.notes = "theirs";
    answerCommand(409, {{"title", "Conflict"}, {"entry", nlohmann::json(toJson(theirs))}});
    EXPECT_TRUE(store->outbox().empty());
    EXPECT_EQ(store->confirmed().find("e1")->version, 7);
    EXPECT_EQ(visible("e1")->notes, "theirs");
    ASSERT_EQ(snapshot()->notices.size(), 1u);
    EXPECT_EQ(snapshot()->notices[0].kind, NoticeKind::Conflict);
    EXPECT_EQ(snapshot()->notices[0].message, "This entry was changed on another device. Showing the latest version.");
    EXPECT_THAT(pendingGet("/api/v1/time-entries?from=2025-12-29&to=2026-01-04"), NotNull());

    // A notice lasts 6000 ms: it is still there at 5999 and gone one millisecond later.
    rt.scheduler.advance(5999);
    EXPECT_EQ(snapshot()->notices.size(), 1u);
    rt.scheduler.advance(1);
    EXPECT_TRUE(snapshot()->notices.empty());
}

struct RefusalCase {
    int status;
    nlohmann::json problem;
    NoticeKind kind;
    std::string text;
};

class RefusalTest : public OutboxTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ARefusedCommandIsDroppedWithItsNotice) {
    ASSERT_TRUE(store->dispatch(editNotesCommand("e1", 6, "mine")).ok);
    answerCommand(GetParam().status, GetParam().problem);
    EXPECT_TRUE(store->outbox().empty());
    // The edit was visible only through its queued command, so the refusal brings the confirmed
    // notes back.
    EXPECT_EQ(visible("e1")->notes, "notes of e1");
    ASSERT_EQ(snapshot()->notices.size(), 1u);
    EXPECT_EQ(snapshot()->notices[0].kind, GetParam().kind);
    EXPECT_EQ(snapshot()->notices[0].message, GetParam().text);
}

// The text is the problem's detail if there is one. Without it, 423 has a fixed text that wins
// over the title, 400 shows the title, and an answer with neither gets the general message. A 409
// uses its own text even when a detail is present.
INSTANTIATE_TEST_SUITE_P(
    Answers, RefusalTest,
    ::testing::Values(RefusalCase{423,
                                  {{"title", "Locked"}, {"detail", "This entry is invoiced."}},
                                  NoticeKind::Error,
                                  "This entry is invoiced."},
                      RefusalCase{423, {{"title", "Locked"}}, NoticeKind::Error, "That entry is locked."},
                      RefusalCase{422,
                                  {{"title", "Unprocessable"}, {"detail", "Project archived."}},
                                  NoticeKind::Error,
                                  "Project archived."},
                      RefusalCase{400, {{"title", "Bad request"}}, NoticeKind::Error, "Bad request"},
                      RefusalCase{404, nullptr, NoticeKind::Error, "Something went wrong. The change was not saved."},
                      RefusalCase{409,
                                  {{"detail", "ignored for conflicts"}},
                                  NoticeKind::Conflict,
                                  "This entry was changed on another device. Showing the latest version."}));

TEST_F(OutboxTest, AnExpiredSessionKeepsTheCommandFirstAndStopsSending) {
    startNew();
    ASSERT_TRUE(store->dispatch(editNotesCommand("e1", 6, "second")).ok);
    answerCommand(401, {{"title", "Unauthorized"}});
    EXPECT_TRUE(snapshot()->authError);
    EXPECT_EQ(store->outbox().size(), 2u);
    EXPECT_EQ(store->outbox().front().command["type"], "start");
    // Two minutes are well past the longest retry wait of 30 seconds, so a pending retry would
    // have fired. Even the network signal must not resume sending while the session is expired.
    rt.scheduler.advance(120000);
    rt.platform.fireNetworkBack();
    EXPECT_THAT(pendingCommand(), IsNull());
    EXPECT_TRUE(snapshot()->notices.empty());
}

TEST_F(OutboxTest, AFullOutboxRefusesValidCommandsButStillNamesRuleFailures) {
    // Hold every command back: nothing is answered.
    for (std::size_t i = 0; i < WorkspaceStore::kOutboxLimit; ++i) {
        ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok) << i;
    }
    // The first command is in flight but stays in the outbox until answered, so it counts towards
    // the 500.
    EXPECT_EQ(snapshot()->status.pending, 500u);
    auto refused = store->dispatch(stopCommand("e1"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "Too many unsynced changes. Reconnect to continue.");
    // The rules are checked before the limit, so a stale version is reported as such even when the
    // outbox is full.
    auto invalid = store->dispatch(editNotesCommand("e1", 99, "x"));
    EXPECT_EQ(invalid.message, "Entry changed on another device");
    EXPECT_EQ(store->outbox().size(), 500u);

    // One answer frees one place: 499 remain, and the next dispatch fits again.
    answerCommand(200, {{"entries", nlohmann::json::array()}});
    EXPECT_TRUE(store->dispatch(stopCommand("e1")).ok);
}

TEST_F(OutboxTest, AnEditBehindARefusedStartLeavesTheVisibleStateAndIsRefusedInTurn) {
    const std::string id = startNew();
    // A start that is still queued already gives its entry version 1, so an edit can build on it
    // before the service has answered.
    ASSERT_TRUE(store->dispatch(editNotesCommand(id, 1, "edited")).ok);
    EXPECT_EQ(visible(id)->notes, "edited");

    // Without the start, the edit behind it has no entry to change and shows nothing. It still
    // stays queued and is sent, leaving the service to refuse it.
    answerCommand(422, {{"title", "Unprocessable"}, {"detail", "Project archived."}});
    EXPECT_THAT(visible(id), IsNull());
    EXPECT_EQ(store->outbox().size(), 1u);
    EXPECT_EQ(snapshot()->status.pending, 1u);

    auto* edit = pendingCommand();
    ASSERT_THAT(edit, NotNull());
    EXPECT_EQ(edit->jsonBody()["command"]["type"], "edit");
    edit->replyJson(404, {{"title", "Not found"}, {"detail", "Entry not found"}});
    EXPECT_TRUE(store->outbox().empty());
    // Both refusals fall in the same virtual instant, so the first notice has not yet expired.
    ASSERT_EQ(snapshot()->notices.size(), 2u);
    EXPECT_EQ(snapshot()->notices[1].message, "Entry not found");
}

TEST_F(OutboxTest, DismissingANoticeRemovesItAtOnce) {
    ASSERT_TRUE(store->dispatch(editNotesCommand("e1", 6, "mine")).ok);
    answerCommand(423, nlohmann::json());
    ASSERT_EQ(snapshot()->notices.size(), 1u);
    store->dismissNotice(snapshot()->notices[0].id);
    EXPECT_TRUE(snapshot()->notices.empty());
    rt.scheduler.advance(6000); // its timer is gone too
    EXPECT_TRUE(snapshot()->notices.empty());
}

TEST_F(OutboxTest, ACachedStoreQueuesButSendsNothingBeforeTheServiceConfirmsTheWorkspace) {
    // The first store goes before its successor is made, so two stores never work on the same
    // saved records.
    store.reset();
    make(); // restored from what the first store saved
    store->start();
    // The cached workspace is enough for a dispatch to be accepted, but not for sending. Only a
    // bootstrap answer opens the way, and a minute of waiting does not replace it.
    pendingGet("/api/v1/bootstrap")->fail();
    ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok);
    EXPECT_THAT(pendingCommand(), IsNull());
    rt.scheduler.advance(60000);
    EXPECT_THAT(pendingCommand(), IsNull());
    store->resync();
    answerBootstrap();
    EXPECT_THAT(pendingCommand(), NotNull());
}

} // namespace
} // namespace wrenfold::test
