/*
 * Checks how the store fills, refreshes and empties its snapshot, with each network answer and
 * clock step made by hand. A start loads the workspace and then opens the stream; range answers
 * and stream messages are reconciled with the held entries by day, version and user. A resync, set
 * off by a late timer beat, a stream message or the window showing, asks for the workspace and the
 * days again. Because requests stay pending until answered, many tests first answer the earlier
 * ones, so that a pending request found later can only be a new one.
 */
#include "tests/sync/store/StoreFixture.h"

#include <gmock/gmock.h>

namespace wrenfold::test {
namespace {

using ::testing::IsNull;
using ::testing::NotNull;

class StoreLoadingTest : public StoreFixture {
protected:
    // The newest request to this address, answered or not.
    FakeHttp::Exchange* pendingOrCancelled(std::string_view urlPart) {
        // The condition compares before it decrements, so with three requests i takes 2, 1 and 0,
        // and with none the body is skipped. Walking backwards finds the newest match, and
        // cancelled requests are still in this list.
        for (std::size_t i = rt.http.count(); i-- > 0;) {
            if (rt.http.at(i).url().find(urlPart) != std::string::npos) return &rt.http.at(i);
        }
        return nullptr;
    }
};

TEST_F(StoreLoadingTest, ANewStoreWithoutCacheIsNotReadyAndSendsNothing) {
    make();
    EXPECT_FALSE(snapshot()->ready);
    // The store counts as online until a request fails.
    EXPECT_TRUE(snapshot()->status.online);
    EXPECT_FALSE(snapshot()->status.streamConnected);
    EXPECT_EQ(rt.http.count(), 0u);
}

TEST_F(StoreLoadingTest, StartLoadsTheWorkspaceThenOpensTheStream) {
    make();
    store->start();
    // Checked before the answer: the stream has to wait for the workspace.
    EXPECT_THAT(pendingGet("/api/v1/stream"), IsNull());
    answerBootstrap();
    EXPECT_TRUE(snapshot()->ready);
    EXPECT_EQ(snapshot()->bootstrap->workspaceId, "w1");
    auto* stream = pendingGet("/api/v1/stream?client=");
    ASSERT_THAT(stream, NotNull());
    EXPECT_EQ(stream->header("accept"), "text/event-stream");
}

// A 401 is final, unlike a network failure: no stream is opened and no listener is registered, so
// a returning network does not start the store again.
TEST_F(StoreLoadingTest, ARefusedSessionAtStartGoesNoFurther) {
    make();
    store->start();
    pendingGet("/api/v1/bootstrap")->replyJson(401, {{"title", "Unauthorized"}});
    EXPECT_TRUE(snapshot()->authError);
    EXPECT_THAT(pendingGet("/api/v1/stream"), IsNull());
    EXPECT_EQ(rt.platform.networkBackListeners(), 0u);
}

TEST_F(StoreLoadingTest, AFailedFirstLoadStillOpensTheStreamAndTheStreamLoadsAgain) {
    make();
    store->start();
    pendingGet("/api/v1/bootstrap")->fail("Connection refused");
    EXPECT_FALSE(snapshot()->status.online);
    auto* stream = pendingGet("/api/v1/stream");
    ASSERT_THAT(stream, NotNull());
    stream->head(200, {{"content-type", "text/event-stream"}});
    // The hello does two things: it marks the store online and connected, and it sends a second
    // workspace request. Without that request answerBootstrap below would find nothing pending and
    // fail.
    stream->data("data: {\"type\":\"hello\",\"serverTime\":1767225600000}\n\n");
    EXPECT_TRUE(snapshot()->status.online);
    EXPECT_TRUE(snapshot()->status.streamConnected);
    answerBootstrap();
    EXPECT_TRUE(snapshot()->ready);
}

TEST_F(StoreLoadingTest, StatusReportsThatChangeNothingDoNotPublish) {
    makeStarted();
    store->setRange("2026-01-01", "2026-01-01");
    answerRange({});
    const int before = publications;
    // Resync sends a range and a workspace request. The range answer is as empty as the last one
    // and the store is already online, so there is nothing to publish; the workspace request stays
    // pending and fails further down to show the status can still change.
    store->resync();
    answerRange({});
    EXPECT_EQ(publications, before); // a range answer that changes nothing, while online
    pendingGet("/api/v1/bootstrap")->fail();
    EXPECT_FALSE(snapshot()->status.online);
}

TEST_F(StoreLoadingTest, AnotherWorkspacesRecordEmptiesTheEntriesAndTheOutbox) {
    makeStarted();
    store->merge({makeEntry("e1", "2026-01-01")}, true);
    // Hold a command unsent behind a 5xx.
    ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok);
    // A 503 keeps the command in the outbox for a retry, where a final refusal would take it out.
    answerCommand(503, nlohmann::json());
    ASSERT_EQ(store->outbox().size(), 1u);

    store->resync();
    answerBootstrap(bootstrapJson("u1", "w2"));
    EXPECT_TRUE(store->outbox().empty());
    EXPECT_TRUE(snapshot()->entries->empty());
    EXPECT_EQ(snapshot()->bootstrap->workspaceId, "w2");
    // A minute is far beyond the first retry delay of a second. A retry timer that survived the
    // switch would send a command of w1 while w2 is loaded.
    rt.scheduler.advance(60000);
    EXPECT_THAT(pendingCommand(), IsNull());
}

// The counterpart of the test above: a workspace answer with the same id is a refresh and must not
// clear the entries.
TEST_F(StoreLoadingTest, TheSameWorkspaceAgainKeepsEverything) {
    makeStarted();
    store->merge({makeEntry("e1", "2026-01-01")}, true);
    store->resync();
    answerBootstrap();
    EXPECT_THAT(visible("e1"), NotNull());
}

// The range rules, each as held entries, an answer, and what remains.
struct RangeCase {
    const char* name;
    std::vector<TimeEntry> held;
    std::vector<TimeEntry> listed;
    // Empty means the answer says that no timer runs, not that it leaves the question open.
    std::optional<TimeEntry> running;
    // Written in sorted order, because the test sorts the ids it finds before comparing.
    std::vector<std::string> remaining;
};

// The entry keeps its day and version; the deletion time alone marks it as soft-deleted.
TimeEntry deleted(TimeEntry entry) {
    entry.deletedAt = 1'767'225'600'000;
    return entry;
}

// The start lies 600'000 ms, ten minutes, before the createdAt that makeEntry sets.
TimeEntry runningSince(TimeEntry entry) {
    entry.timerStartedAt = 1'767'225'000'000;
    return entry;
}

class RangeRulesTest : public StoreFixture, public ::testing::WithParamInterface<RangeCase> {};

// The held entries go in before the range is asked for, so the answer has something to reconcile.
// The days run from the 5th to the 11th with both ends included: an unlisted entry on the 5th is
// removed, while unlisted ones on the 4th and the 12th stay, since the answer says nothing about
// their days.
TEST_P(RangeRulesTest, TheAnswerDecidesWhatStays) {
    makeStarted();
    store->merge(GetParam().held, true);
    store->setRange("2026-01-05", "2026-01-11");
    answerRange(GetParam().listed, GetParam().running);
    std::vector<std::string> ids;
    for (const auto& entry : snapshot()->entries->entries()) ids.push_back(entry.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, GetParam().remaining);
}

// The two cases with "r" show that a running timer is judged by the answer's running field and not
// by its day. Both hold it on 1 January, outside the range: named, it stays; unnamed, it goes,
// while the stopped "s" of the same day is kept. The names become part of the test names, so they
// hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeRulesTest,
    ::testing::Values(
        RangeCase{"UnlistedEntryOfTheDaysIsRemoved",
                  {makeEntry("a", "2026-01-05"), makeEntry("b", "2026-01-11")},
                  {makeEntry("b", "2026-01-11")},
                  std::nullopt,
                  {"b"}},
        RangeCase{"UnlistedSoftDeletedEntryStays", {deleted(makeEntry("a", "2026-01-07"))}, {}, std::nullopt, {"a"}},
        RangeCase{"EntriesOfOtherDaysStay",
                  {makeEntry("a", "2026-01-04"), makeEntry("b", "2026-01-12")},
                  {},
                  std::nullopt,
                  {"a", "b"}},
        RangeCase{"RunningEntryOutsideTheDaysNamedByTheAnswerStays",
                  {runningSince(makeEntry("r", "2026-01-01"))},
                  {},
                  runningSince(makeEntry("r", "2026-01-01")),
                  {"r"}},
        RangeCase{"UnmentionedRunningEntryOutsideTheDaysIsRemoved",
                  {runningSince(makeEntry("r", "2026-01-01")), makeEntry("s", "2026-01-01")},
                  {},
                  std::nullopt,
                  {"s"}},
        RangeCase{"EmptyAnswerEmptiesTheDays",
                  {makeEntry("a", "2026-01-05"), makeEntry("b", "2026-01-08")},
                  {},
                  std::nullopt,
                  {}},
        RangeCase{"NewEntriesAreTaken", {}, {makeEntry("n", "2026-01-06")}, std::nullopt, {"n"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(StoreLoadingTest, TheDaysVanishAtOnceWhenTheAnswerIsEmpty) {
    makeStarted();
    store->setRange("2026-01-05", "2026-01-11");
    answerRange({makeEntry("a", "2026-01-05")});
    ASSERT_THAT(visible("a"), NotNull());
    const int before = publications;
    store->resync();
    answerRange({});
    EXPECT_THAT(visible("a"), IsNull());
    // Exactly one: the removal and the online status go out together. The workspace request of the
    // resync is still unanswered and adds nothing.
    EXPECT_EQ(publications, before + 1);
}

struct MergeCase {
    const char* name;
    std::int64_t heldVersion;
    std::int64_t arrivingVersion;
    // Settles ties: at equal versions an authoritative merge replaces the held entry and any other
    // leaves it.
    bool authoritative;
    bool taken;
};

class MergeVersionTest : public StoreFixture, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeVersionTest, LowerVersionsNeverReplaceHigherOnes) {
    makeStarted();
    store->merge({makeEntry("e", "2026-01-01", GetParam().heldVersion)}, true);
    auto arriving = makeEntry("e", "2026-01-01", GetParam().arrivingVersion);
    // The changed notes tell the two copies apart even when their versions are equal.
    arriving.notes = "arrived";
    store->merge({arriving}, GetParam().authoritative);
    EXPECT_EQ(visible("e")->notes == "arrived", GetParam().taken);
}

// "Higher" is taken without the authoritative flag and "Lower" refused with it, so the version
// outranks the flag. At 3 against 3 the flag alone decides.
INSTANTIATE_TEST_SUITE_P(Cases, MergeVersionTest,
                         ::testing::Values(MergeCase{"Higher", 3, 4, false, true},
                                           MergeCase{"Lower", 3, 2, true, false},
                                           MergeCase{"EqualFromAStreamOrCommand", 3, 3, false, false},
                                           MergeCase{"EqualFromARangeLoad", 3, 3, true, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(StoreLoadingTest, AnotherUsersEntryIsNeverShownAndRemovesTheHeldOne) {
    makeStarted();
    store->merge({makeEntry("mine", "2026-01-01"), makeEntry("shared-id", "2026-01-01")}, true);
    // Version 9 beats the held version 1, but the entry now belongs to u2, so the held copy is
    // removed instead of replaced. This holds for a merge that is not authoritative, and the range
    // answer below applies the same user filter.
    store->merge({makeEntry("theirs", "2026-01-01", 1, "u2"), makeEntry("shared-id", "2026-01-01", 9, "u2")}, false);
    EXPECT_THAT(visible("theirs"), IsNull());
    EXPECT_THAT(visible("shared-id"), IsNull());
    EXPECT_THAT(visible("mine"), NotNull());

    store->setRange("2026-01-01", "2026-01-01");
    answerRange({makeEntry("mine", "2026-01-01"), makeEntry("other", "2026-01-01", 1, "u2")});
    EXPECT_THAT(visible("other"), IsNull());
}

TEST_F(StoreLoadingTest, AGuestsStoreNeverAsksForEntries) {
    makeStarted(bootstrapJson("u1", "w1", "guest"));
    store->setRange("2026-01-01", "2026-01-07");
    store->resync();
    // Looks at every request ever sent, answered ones included, since a range request could have
    // come from setRange or from the resync.
    for (std::size_t i = 0; i < rt.http.count(); ++i) {
        EXPECT_EQ(rt.http.at(i).url().find("/api/v1/time-entries"), std::string::npos) << rt.http.at(i).url();
    }
}

TEST_F(StoreLoadingTest, ARangeLoadFailureOnTheNetworkShowsOffline) {
    makeStarted();
    store->setRange("2026-01-01", "2026-01-01");
    pendingGet("/api/v1/time-entries")->fail();
    EXPECT_FALSE(snapshot()->status.online);
    store->resync();
    // The workspace request of the resync is still open here, so the range answer alone brings the
    // store back online.
    answerRange({});
    EXPECT_TRUE(snapshot()->status.online);
}

TEST_F(StoreLoadingTest, AMalformedRangeAnswerChangesNothing) {
    makeStarted();
    store->setRange("2026-01-01", "2026-01-01");
    answerRange({makeEntry("a", "2026-01-01")});
    store->resync();
    // The entry has an id and nothing else. Reading this answer as an empty list would remove "a",
    // whose day is in the range, so the whole answer has to be dropped.
    pendingGet("/api/v1/time-entries")->replyJson(200, {{"entries", {{{"id", "broken"}}}}});
    EXPECT_THAT(visible("a"), NotNull());
}

// The parameter is the gap in milliseconds since the last beat and whether a resync must follow.
class SleepDetectorTest : public StoreFixture, public ::testing::WithParamInterface<std::pair<std::int64_t, bool>> {};

TEST_P(SleepDetectorTest, ResyncsAndPublishesOnlyAfterAGapOfMoreThan45Seconds) {
    makeStarted();
    store->setRange("2026-01-01", "2026-01-01");
    answerRange({});
    // Running one beat on time makes this moment the start of the gap. Without it the 15 s already
    // passed would count too, and the 30 s case would come to 45 s.
    rt.scheduler.advance(15000); // one ordinary beat
    const std::size_t before = rt.http.count();
    const int published = publications;
    const auto [gap, resyncs] = GetParam();
    // The machine sleeps: the clock moves on, the next beat runs late.
    rt.scheduler.jump(gap);
    // The jump moved the clock without running anything, so the overdue beat runs here and sees
    // the whole gap at once.
    rt.scheduler.runDue();
    EXPECT_EQ(pendingGet("/api/v1/bootstrap") != nullptr, resyncs) << "gap " << gap;
    EXPECT_EQ(pendingGet("/api/v1/time-entries") != nullptr, resyncs) << "gap " << gap;
    EXPECT_EQ(rt.http.count() > before, resyncs);
    // Times shown may have moved on while it slept.
    EXPECT_EQ(publications > published, resyncs);
}

// The pair lies on both sides of the 45 s limit: 50 s counts as sleep, while 30 s, a beat one full
// interval late, does not.
INSTANTIATE_TEST_SUITE_P(Gaps, SleepDetectorTest,
                         ::testing::Values(std::make_pair(50000, true), std::make_pair(30000, false)));

TEST_F(StoreLoadingTest, TheUiBecomingVisibleResyncs) {
    makeStarted();
    store->setRange("2026-01-01", "2026-01-01");
    answerRange({});
    // The first workspace and range requests are already answered, so the two found below come
    // from this event.
    rt.platform.fireVisible();
    EXPECT_THAT(pendingGet("/api/v1/bootstrap"), NotNull());
    EXPECT_THAT(pendingGet("/api/v1/time-entries"), NotNull());
}

TEST_F(StoreLoadingTest, StopCancelsEveryRequestAndTimerAndNothingIsWrittenAfterIt) {
    makeStarted();
    store->setRange("2026-01-01", "2026-01-01");
    answerRange({});
    store->merge({makeEntry("e1", "2026-01-01")}, true);
    ASSERT_TRUE(store->dispatch(editNotesCommand("e1", 1, "mine")).ok);
    answerCommand(423, nlohmann::json()); // leaves a notice with its timer
    ASSERT_EQ(snapshot()->notices.size(), 1u);
    // The 423 has settled the edit, so this command goes out at once and is in flight when the
    // store stops.
    ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok);
    store->resync();
    // Collected before the stop, while they are still pending, so that their cancellation can be
    // checked afterwards.
    std::vector<FakeHttp::Exchange*> inFlight = rt.http.pending();
    ASSERT_EQ(inFlight.size(), 4u); // the stream, the command, the range and the workspace

    store->stop();
    // Both counts are taken after the stop, so whatever stop itself writes or publishes is not
    // held against it.
    const std::size_t writes = rt.storage.writeCount();
    const int published = publications;
    for (auto* exchange : inFlight) EXPECT_TRUE(exchange->cancelled()) << exchange->url();
    EXPECT_FALSE(rt.scheduler.nextDelay().has_value()) << "a timer of the store outlived it";
    // Late answers, as a network that ignores cancellation would deliver them, change nothing.
    pendingOrCancelled("/api/v1/bootstrap")->replyJson(200, bootstrapJson("u1", "w2"));
    pendingOrCancelled("/api/v1/time-entries")->replyJson(200, {{"entries", nlohmann::json::array()}});
    rt.scheduler.advance(120000);
    EXPECT_EQ(rt.storage.writeCount(), writes);
    EXPECT_EQ(publications, published);
    // Either late answer would leave a trace: the first would switch the workspace to w2, and the
    // empty range would remove "e1", whose day it covers.
    EXPECT_EQ(snapshot()->bootstrap->workspaceId, "w1");
    EXPECT_NE(store->confirmed().find("e1"), nullptr);
}

TEST_F(StoreLoadingTest, StopClosesTheStreamAndRemovesTheWatchers) {
    makeStarted();
    auto* stream = pendingGet("/api/v1/stream");
    ASSERT_THAT(stream, NotNull());
    store->stop();
    EXPECT_TRUE(stream->cancelled());
    EXPECT_EQ(rt.platform.networkBackListeners(), 0u);
    EXPECT_EQ(rt.platform.visibleListeners(), 0u);
    const std::size_t before = rt.http.count();
    // Two minutes leave time for a reconnect or a sleep check that the stop failed to cancel.
    rt.scheduler.advance(120000);
    EXPECT_EQ(rt.http.count(), before);
}

// Starts each test with the stream's headers answered but no hello, so a test that needs an open
// stream sends the hello itself.
class StreamTest : public StoreFixture {
protected:
    FakeHttp::Exchange* stream = nullptr;

    void SetUp() override {
        stream = makeStartedWithStream();
        // A fatal failure in SetUp skips the test body, so the tests use the pointer without
        // checking it.
        ASSERT_THAT(stream, NotNull());
    }
    // Frames one server-sent event: the blank line ends it, and dump without indentation keeps the
    // JSON on the single line that one data field can hold.
    void send(const nlohmann::json& message) { stream->data("data: " + message.dump() + "\n\n"); }
};

TEST_F(StreamTest, OpeningResyncsReloadsWorkItemsGreetsChatAndSends) {
    std::vector<std::optional<std::string>> workItems;
    std::vector<nlohmann::json> chat;
    auto w = store->onWorkItems([&](const std::optional<std::string>& id) { workItems.push_back(id); });
    auto c = store->onChat([&](const nlohmann::json& message) { chat.push_back(message); });
    store->setRange("2026-01-01", "2026-01-01");
    answerRange({makeEntry("e1", "2026-01-01")});
    // A command waits for its retry, a second away.
    ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok);
    pendingCommand()->fail();
    ASSERT_THAT(pendingCommand(), IsNull());
    // The clock has not moved since the command failed, so a command pending after this was sent
    // by the hello and not by the retry timer.
    send({{"type", "hello"}, {"serverTime", rt.scheduler.nowMs()}});
    EXPECT_THAT(pendingCommand(), NotNull()) << "sent at once, not after the retry delay";
    EXPECT_TRUE(snapshot()->status.streamConnected);
    EXPECT_THAT(pendingGet("/api/v1/bootstrap"), NotNull());
    EXPECT_THAT(pendingGet("/api/v1/time-entries"), NotNull());
    ASSERT_EQ(workItems.size(), 1u);
    // No id means that no single work item is named and listeners should reload them all.
    EXPECT_FALSE(workItems[0].has_value());
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0]["type"], "hello");
    EXPECT_EQ(chat[0]["serverTime"], rt.scheduler.nowMs());
}

// A read from the stream does the sleep check itself and pushes the timer back, which saves a
// wake-up. ranCount tells whether the scheduler ran anything, so it must stand still while
// keep-alives arrive.
TEST_F(StreamTest, KeepAlivesCarryTheSleepCheckSoItsTimerDoesNotWakeOnItsOwn) {
    send({{"type", "hello"}, {"serverTime", rt.scheduler.nowMs()}});
    answerBootstrap();
    const std::size_t ran = rt.scheduler.ranCount();
    // Whatever the keep-alives' phase against the check's own 15 s, after the first of them
    // the timer never wakes the thread.
    for (const std::int64_t phase : {1'000, 7'500, 14'990}) {
        rt.scheduler.advance(phase);
        for (int i = 0; i < 8; ++i) {
            stream->data(": keep-alive\n\n");
            // A silence as long as the check's own interval still does not fire the timer: after a
            // read it is due kSleepCheckShareMs later than that, so the next keep-alive gets there
            // first.
            rt.scheduler.advance(15'000);
        }
        stream->data(": keep-alive\n\n");
        EXPECT_EQ(rt.scheduler.ranCount(), ran) << "phase " << phase;
    }
    // Each phase covers more than two minutes, yet no resync follows, because every keep-alive
    // renews the time the gap is measured from.
    EXPECT_THAT(pendingGet("/api/v1/bootstrap"), IsNull());

    // The machine sleeps: the first read after it catches up at once.
    rt.scheduler.jump(WorkspaceStore::kSleepGapMs + 5'000);
    stream->data(": keep-alive\n\n");
    EXPECT_THAT(pendingGet("/api/v1/bootstrap"), NotNull());
    answerBootstrap();

    // The stream falls silent: the timer checks on its own again, every 15 s.
    rt.scheduler.advance(WorkspaceStore::kSleepCheckMs + WorkspaceStore::kSleepCheckShareMs);
    EXPECT_EQ(rt.scheduler.ranCount(), ran + 1);
    rt.scheduler.advance(WorkspaceStore::kSleepCheckMs);
    EXPECT_EQ(rt.scheduler.ranCount(), ran + 2);
}

TEST_F(StreamTest, EntriesAreMergedAndAnEmptyListResyncs) {
    send({{"type", "hello"}, {"serverTime", rt.scheduler.nowMs()}});
    answerBootstrap();
    store->setRange("2026-01-01", "2026-01-01");
    answerRange({});
    const std::size_t before = rt.http.count();
    // Entries in the message are merged directly, without a request. An empty list names no entry,
    // so the store can only ask for everything again.
    send({{"type", "entries"}, {"entries", entriesJson({makeEntry("pushed", "2026-01-01")})}});
    EXPECT_THAT(visible("pushed"), NotNull());
    EXPECT_EQ(rt.http.count(), before);
    send({{"type", "entries"}, {"entries", nlohmann::json::array()}});
    EXPECT_THAT(pendingGet("/api/v1/bootstrap"), NotNull());
    EXPECT_THAT(pendingGet("/api/v1/time-entries?from=2026-01-01&to=2026-01-01"), NotNull());
}

TEST_F(StreamTest, PassThroughMessagesReachTheirListeners) {
    std::vector<nlohmann::json> chat;
    std::vector<nlohmann::json> presence;
    std::vector<nlohmann::json> notifications;
    std::vector<std::optional<std::string>> workItems;
    auto a = store->onChat([&](const nlohmann::json& m) { chat.push_back(m); });
    auto b = store->onTaskPresence([&](const nlohmann::json& m) { presence.push_back(m); });
    auto c = store->onNotification([&](const nlohmann::json& m) { notifications.push_back(m); });
    auto d = store->onWorkItems([&](const std::optional<std::string>& id) { workItems.push_back(id); });
    send({{"type", "hello"}, {"serverTime", rt.scheduler.nowMs()}});
    // The hello has already reached the chat and work item listeners, so both lists are emptied
    // before counting.
    chat.clear();
    workItems.clear();
    send({{"type", "chat"}, {"text", "hi"}});
    send({{"type", "presence"}, {"who", "u2"}});
    send({{"type", "task_presence"}, {"taskPresence", {{"task", "x"}}}});
    send({{"type", "task_presence"}});
    send({{"type", "notification"}, {"notification", {{"title", "n"}}}});
    send({{"type", "work_items"}, {"workItemId", "wi-1"}});
    send({{"type", "work_items"}});
    send({{"type", "something_new"}});
    // Chat listeners receive "chat" and "presence" messages whole. Task presence listeners receive
    // only the inner object, so the message without one reaches nobody, and the unknown type is
    // ignored.
    ASSERT_EQ(chat.size(), 2u);
    EXPECT_EQ(chat[1]["type"], "presence");
    ASSERT_EQ(presence.size(), 1u);
    EXPECT_EQ(presence[0]["task"], "x");
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(workItems, (std::vector<std::optional<std::string>>{"wi-1", std::nullopt}));
}

TEST_F(StreamTest, ClosingTheStreamOnlyClearsStreamConnected) {
    send({{"type", "hello"}, {"serverTime", rt.scheduler.nowMs()}});
    ASSERT_TRUE(snapshot()->status.streamConnected);
    // The end of the stream is not taken as a network failure, so online stays true.
    stream->end();
    EXPECT_FALSE(snapshot()->status.streamConnected);
    EXPECT_TRUE(snapshot()->status.online);
}

} // namespace
} // namespace wrenfold::test
