/*
 * Checks how the workspace store keeps two JSON items in key-value storage, an outbox of unsent
 * commands and a cache of the workspace with its confirmed entries, and what a new store makes of
 * them. The store reads both items while it is built, so tests of restoring fill the storage
 * before make(), and tests of writing begin with makeStarted() and read the items back through
 * stored(). Queued commands show in the snapshot right after make(), but sending waits for start()
 * and an answered bootstrap request. The fake storage in rt counts writes and can refuse reads or
 * writes, which lets a test stage a failing disk.
 */
#include "sync/store/StoreCache.h"
#include "tests/sync/store/StoreFixture.h"

#include <gmock/gmock.h>

namespace wrenfold::test {
namespace {

using ::testing::IsNull;
using ::testing::NotNull;

// The keys are spelled out here rather than taken from storeKeys(). They have to match the keys of
// the store under test, or the seeded items would go unseen.
class StorePersistTest : public StoreFixture {
protected:
    const std::string queueKey = std::string("wrenfold:") + kStorageKey + ":queue";
    const std::string cacheKey = std::string("wrenfold:") + kStorageKey + ":cache";

    // Replaces the whole item, and has to run before make() because a store that is already built
    // has done its reading.
    void putCache(const nlohmann::json& cache) { (void)rt.storage.set(cacheKey, cache.dump()); }
    void putQueue(const nlohmann::json& queue) { (void)rt.storage.set(queueKey, queue.dump()); }

    // Confirmed entries are keyed by their id, so of two entries with the same id the later one
    // stays.
    static nlohmann::json cacheWith(const std::vector<TimeEntry>& entries) {
        // Made an object explicitly, since a default json value is null and an empty entry list
        // would then be stored as null instead of {}.
        nlohmann::json confirmed = nlohmann::json::object();
        for (const auto& entry : entries) confirmed[entry.id] = nlohmann::json(toJson(entry));
        return {{"bootstrap", bootstrapJson()}, {"confirmed", confirmed}};
    }
};

// The first non-empty value wins: the storage key, then the base URL, then a fixed word. The first
// case passes both and gets the storage key with its user part.
TEST(StoreKeysTest, PrefixFallsBackFromStorageKeyToBaseUrlToSameOrigin) {
    EXPECT_EQ(storeKeys("https://a.test|u1", "https://a.test").queue, "wrenfold:https://a.test|u1:queue");
    EXPECT_EQ(storeKeys("", "https://a.test").cache, "wrenfold:https://a.test:cache");
    EXPECT_EQ(storeKeys("", "").queue, "wrenfold:same-origin:queue");
}

TEST_F(StorePersistTest, WritesTheOutboxAndTheCacheAsTheirJsonValues) {
    makeStarted();
    store->merge({makeEntry("e1", "2026-01-01")}, true);
    ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok);

    auto queue = nlohmann::json::parse(*stored(":queue"));
    ASSERT_TRUE(queue.is_array());
    ASSERT_EQ(queue.size(), 1u);
    // The store makes up the id and the time itself, so the expected values come from the outbox
    // in memory.
    EXPECT_EQ(queue[0]["commandId"], store->outbox().front().commandId);
    EXPECT_EQ(queue[0]["command"], stopCommand("e1"));
    EXPECT_EQ(queue[0]["createdAt"], store->outbox().front().createdAt);

    auto cache = nlohmann::json::parse(*stored(":cache"));
    EXPECT_EQ(cache["bootstrap"], bootstrapJson());
    ASSERT_TRUE(cache["confirmed"].contains("e1"));
    EXPECT_EQ(cache["confirmed"]["e1"], nlohmann::json(toJson(makeEntry("e1", "2026-01-01"))));
}

TEST_F(StorePersistTest, ADispatchWritesOnlyTheOutbox) {
    makeStarted();
    store->merge({makeEntry("e1", "2026-01-01")}, true);
    const auto cacheBefore = *stored(":cache");
    // Starting and merging have already written, so the test compares against this count instead
    // of a fixed number.
    const std::size_t writesBefore = rt.storage.writeCount();
    ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok);
    // Comparing the cache text alone would miss a rewrite with the same text. Exactly one more
    // write, together with the unchanged cache, shows that the outbox alone was written.
    EXPECT_EQ(rt.storage.writeCount(), writesBefore + 1);
    EXPECT_EQ(*stored(":cache"), cacheBefore);
    // A status change alone writes nothing.
    pendingCommand()->fail();
    EXPECT_EQ(rt.storage.writeCount(), writesBefore + 1);
}

TEST_F(StorePersistTest, AStartFromWholeItemsRewritesNothingUntilSomethingChanges) {
    struct Case {
        const char* name;
        nlohmann::json bootstrap; // the service's answer
        bool cacheWritten;
    };
    nlohmann::json renamed = bootstrapJson();
    renamed["workspace"]["name"] = "Renamed";
    const Case cases[] = {
        {"the same workspace and entries", bootstrapJson(), false},
        {"a changed workspace record", renamed, true},
    };
    for (const Case& c : cases) {
        // Each case gets fresh storage, so items left by the case before it cannot be restored.
        rt.storage = FakeKeyValueStorage();
        const auto entry = makeEntry("e1", "2026-01-01", 2);
        putCache(cacheWith({entry}));
        putQueue(nlohmann::json::array());
        make();
        // Taken after the build and before start(), so the difference covers everything the
        // service's answers cause.
        const std::size_t writesBefore = rt.storage.writeCount();
        store->start();
        store->setRange("2026-01-01", "2026-01-01");
        answerBootstrap(c.bootstrap);
        // The service sends back the very entry that is cached, version 2 included, so the entries
        // give no reason to write. In the second case the one write comes from the renamed
        // workspace.
        answerRange({entry});
        EXPECT_EQ(rt.storage.writeCount() - writesBefore, c.cacheWritten ? 1u : 0u) << c.name;
        EXPECT_EQ(nlohmann::json::parse(*stored(":cache"))["bootstrap"], c.bootstrap) << c.name;
    }
    // A cache with an entry that does not read is written afresh without it.
    rt.storage = FakeKeyValueStorage();
    nlohmann::json damaged = cacheWith({makeEntry("e1", "2026-01-01")});
    // An id alone is not a whole entry. The cache around it is valid JSON, so this tests the loss
    // of one entry and not of the item.
    damaged["confirmed"]["e2"] = {{"id", "e2"}};
    putCache(damaged);
    putQueue(nlohmann::json::array());
    makeStarted();
    EXPECT_FALSE(nlohmann::json::parse(*stored(":cache"))["confirmed"].contains("e2"));
}

TEST_F(StorePersistTest, AFailedWriteIsTriedAgainWithTheNextChange) {
    makeStarted();
    rt.storage.failWrites(true);
    store->merge({makeEntry("e1", "2026-01-01")}, true);
    EXPECT_THAT(visible("e1"), NotNull()); // memory stays valid
    rt.storage.failWrites(false);
    // A dispatch normally writes just the outbox. Here it must also bring the cache up to date,
    // because the merge before it never reached storage.
    ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok);
    auto cache = nlohmann::json::parse(*stored(":cache"));
    EXPECT_TRUE(cache["confirmed"].contains("e1"));
}

TEST_F(StorePersistTest, ARestartWithoutNetworkShowsTheCachedWorkspaceAndQueuedCommandsAtOnce) {
    auto running = makeEntry("r", "2026-01-01");
    // A start time one minute in the past is what makes this entry the running one after the
    // restart.
    running.timerStartedAt = rt.scheduler.nowMs() - 60000;
    putCache(cacheWith({makeEntry("e1", "2026-01-01", 2), running}));
    putQueue(nlohmann::json::array({{{"commandId", "c-1"},
                                     {"command", editNotesCommand("e1", 2, "offline edit")},
                                     {"createdAt", rt.scheduler.nowMs() - 1000}}}));
    make();
    EXPECT_TRUE(snapshot()->ready);
    // The store counts as online until a request fails. Nothing has been sent yet, so the failed
    // bootstrap below is what turns this to false.
    EXPECT_TRUE(snapshot()->status.online);
    EXPECT_EQ(snapshot()->status.pending, 1u);
    EXPECT_EQ(visible("e1")->notes, "offline edit");
    ASSERT_TRUE(snapshot()->running.has_value());
    EXPECT_EQ(snapshot()->running->id, "r");
    EXPECT_EQ(rt.http.count(), 0u);

    store->start();
    pendingGet("/api/v1/bootstrap")->fail("Network is unreachable");
    EXPECT_FALSE(snapshot()->status.online);
    EXPECT_THAT(pendingCommand(), IsNull()); // not before the service confirmed the workspace
    EXPECT_TRUE(snapshot()->ready);

    // The network event alone makes the store ask for the bootstrap again, as the clock is not
    // moved here.
    rt.platform.fireNetworkBack();
    answerBootstrap();
    auto* sent = pendingCommand();
    ASSERT_THAT(sent, NotNull());
    // The command goes out under its stored id, so the id survives the restart instead of being
    // made anew.
    EXPECT_EQ(sent->jsonBody()["commandId"], "c-1");
}

// The outbox text breaks off inside its first element, so the item as a whole cannot be parsed.
// The cache is intact but is not used either: the store starts not ready and without e1.
TEST_F(StorePersistTest, AnUnreadableOutboxGivesAnEmptyStoreAndBothItemsAreReplaced) {
    putCache(cacheWith({makeEntry("e1", "2026-01-01")}));
    (void)rt.storage.set(queueKey, "[{\"commandId\": 1");
    make();
    EXPECT_FALSE(snapshot()->ready);
    EXPECT_TRUE(snapshot()->entries->empty());
    EXPECT_TRUE(store->outbox().empty());
    ASSERT_EQ(snapshot()->notices.size(), 1u) << "what was lost is said";
    EXPECT_EQ(snapshot()->notices[0].message, "Something went wrong. The change was not saved.");

    store->start();
    answerBootstrap();
    // Once the bootstrap is answered, both items are replaced: the outbox by an empty array and
    // the cache by one without e1.
    EXPECT_EQ(nlohmann::json::parse(*stored(":queue")), nlohmann::json::array());
    auto cache = nlohmann::json::parse(*stored(":cache"));
    EXPECT_TRUE(cache["confirmed"].empty());
}

// The brackets balance and the id, command and time are all present, so the 10,000 levels inside
// the patch are the one reason to refuse this outbox.
TEST_F(StorePersistTest, AnOutboxNestedTooDeepIsUnreadable) {
    // Copying such a document would recurse once per level, so it is refused as it is read.
    const std::string deep = std::string(10'000, '[') + std::string(10'000, ']');
    (void)rt.storage.set(queueKey,
                         R"([{"commandId":"c-1","command":{"type":"edit","patch":)" + deep + R"(},"createdAt":5}])");
    make();
    EXPECT_TRUE(store->outbox().empty());
}

TEST_F(StorePersistTest, OnlyTheUnreadableOutboxElementsAreDroppedEachWithANotice) {
    putCache(cacheWith({makeEntry("e1", "2026-01-01")}));
    // The second element lacks its command and time and the third is not an object. That gives two
    // dropped elements, two notices and two commands kept in their order.
    putQueue(nlohmann::json::array(
        {{{"commandId", "c-1"}, {"command", stopCommand("e1")}, {"createdAt", 5}},
         {{"commandId", "c-2"}},
         42,
         {{"commandId", "c-4"}, {"command", editNotesCommand("e1", 1, "kept")}, {"createdAt", 6}}}));
    make();
    ASSERT_EQ(store->outbox().size(), 2u);
    EXPECT_EQ(store->outbox()[0].commandId, "c-1");
    EXPECT_EQ(store->outbox()[1].commandId, "c-4");
    EXPECT_EQ(visible("e1")->notes, "kept");
    ASSERT_EQ(snapshot()->notices.size(), 2u);
    for (const auto& notice : snapshot()->notices) {
        EXPECT_EQ(notice.message, "Something went wrong. The change was not saved.");
    }
    rt.scheduler.advance(60000);
    EXPECT_EQ(snapshot()->notices.size(), 2u) << "shown before anyone could see them, so they wait to be dismissed";

    store->start();
    answerBootstrap();
    // The stored array goes from four elements to the two readable ones, and c-1 is still sent
    // first.
    auto queue = nlohmann::json::parse(*stored(":queue"));
    ASSERT_EQ(queue.size(), 2u) << "the readable commands are saved again, not the empty outbox";
    EXPECT_EQ(pendingCommand()->jsonBody()["commandId"], "c-1");
}

TEST_F(StorePersistTest, AnOutboxAndACacheThatMustAgreeAreWrittenInOneTransaction) {
    makeStarted();
    store->merge({makeEntry("e1", "2026-01-01", 6)}, true);
    ASSERT_TRUE(store->dispatch(editNotesCommand("e1", 6, "mine")).ok);
    // The cache cannot be written, as if the program died between the two: the outbox must not
    // lose the command while the cache lacks its change.
    rt.storage.failWritesWhere([this](std::string_view key) { return key == cacheKey; });
    auto accepted = makeEntry("e1", "2026-01-01", 7);
    accepted.notes = "mine";
    // The accepted edit leaves the outbox and raises e1 from version 6 to 7, so both items change
    // at once.
    answerCommand(200, {{"entries", entriesJson({accepted})}});
    // One refused key undoes the whole batch: storage still holds the command and version 6, which
    // agree with each other. Memory has already moved on.
    EXPECT_EQ(nlohmann::json::parse(*stored(":queue")).size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(*stored(":cache"))["confirmed"]["e1"]["version"], 6);
    EXPECT_EQ(rt.storage.batches().back(), (std::vector<std::string>{queueKey, cacheKey}));

    rt.storage.failWritesWhere(nullptr);
    ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok);
    // The single command is now the new stop. The accepted edit is gone from storage in the same
    // step that brings in version 7.
    EXPECT_EQ(nlohmann::json::parse(*stored(":queue")).size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(*stored(":cache"))["confirmed"]["e1"]["version"], 7);
}

TEST_F(StorePersistTest, FailedWritesShowALastingNoticeUntilAWriteSucceedsAndSendingGoesOn) {
    makeStarted();
    store->merge({makeEntry("e1", "2026-01-01", 6)}, true);
    rt.storage.failWrites(true, "attempt to write a readonly database");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok);
    ASSERT_EQ(snapshot()->notices.size(), 1u) << "one notice, however many writes fail";
    EXPECT_EQ(snapshot()->notices[0].message,
              "Changes can't be saved on this computer: attempt to write a readonly database");
    auto* sent = pendingCommand();
    ASSERT_THAT(sent, NotNull()) << "sending goes on from memory";
    // Accepting the first of the three commands leaves two, although none of them was ever saved.
    sent->replyJson(200, {{"entries", nlohmann::json::array()}});
    EXPECT_EQ(store->outbox().size(), 2u);
    rt.scheduler.advance(60000);
    EXPECT_EQ(snapshot()->notices.size(), 1u) << "it lasts while writes fail";

    // The folder is writable again: the next try (a change, or the periodic one) saves and clears.
    rt.storage.failWrites(false);
    // No command is dispatched here, so it is the periodic check that retries the write and clears
    // the notice.
    rt.scheduler.advance(WorkspaceStore::kSleepCheckMs);
    EXPECT_TRUE(snapshot()->notices.empty());
    EXPECT_EQ(nlohmann::json::parse(*stored(":queue")).size(), 2u);
}

TEST_F(StorePersistTest, AnItemThatCannotBeReadIsNeitherTakenAsEmptyNorOverwritten) {
    putCache(cacheWith({makeEntry("e1", "2026-01-01")}));
    putQueue(nlohmann::json::array({{{"commandId", "c-1"}, {"command", stopCommand("e1")}, {"createdAt", 5}}}));
    const std::string queueBefore = *stored(":queue");
    // Just the outbox refuses to be read. This differs from damaged text, which is reported and
    // then replaced.
    rt.storage.failReadsWhere([this](std::string_view key) { return key == queueKey; });
    make();
    ASSERT_EQ(snapshot()->notices.size(), 1u);
    EXPECT_EQ(snapshot()->notices[0].message,
              "Local data could not be read: database disk image is malformed. No unsent changes could be recovered.");

    store->start();
    answerBootstrap();
    ASSERT_TRUE(store->dispatch(editNotesCommand("e1", 1, "new")).ok);
    // Reads are allowed again because stored() has to read the item itself for the comparison.
    rt.storage.failReadsWhere(nullptr);
    EXPECT_EQ(stored(":queue"), queueBefore) << "what could not be read is left for a later try";
    // The first notice is about the failed read, the second about the new command, which was
    // accepted in memory but could not be saved.
    ASSERT_EQ(snapshot()->notices.size(), 2u);
    EXPECT_EQ(snapshot()->notices[1].message.rfind("Changes can't be saved on this computer: ", 0), 0u);
}

TEST_F(StorePersistTest, DataPutAsideByTheStorageIsReportedWithWhatWasKept) {
    putCache(cacheWith({makeEntry("e1", "2026-01-01")}));
    putQueue(nlohmann::json::array({{{"commandId", "c-1"}, {"command", stopCommand("e1")}, {"createdAt", 5}},
                                    {{"commandId", "c-2"}, {"command", stopCommand("e1")}, {"createdAt", 6}}}));
    // Set before make(), since the report is picked up while the store is built.
    rt.storage.setDamageReport("the local data file is damaged (database disk image is malformed); it was kept as "
                               "/data/storage.sqlite3.damaged and a fresh file was started with the 2 items that "
                               "could still be read");
    make();
    EXPECT_EQ(store->outbox().size(), 2u);
    ASSERT_EQ(snapshot()->notices.size(), 1u);
    // The notice joins the storage's report with the store's own count. The 2 items in the report
    // and the 2 unsent changes are separate numbers: the second counts commands in the outbox.
    EXPECT_EQ(snapshot()->notices[0].message,
              "Local data could not be read: the local data file is damaged (database disk image is malformed); it "
              "was kept as /data/storage.sqlite3.damaged and a fresh file was started with the 2 items that could "
              "still be read. 2 unsent changes were kept.");
}

// The unknown command stays in the outbox and counts as pending, and it does not stop the edit
// queued behind it from being applied.
TEST_F(StorePersistTest, AnUnknownCommandTypeIsKeptButNotApplied) {
    putCache(cacheWith({makeEntry("e1", "2026-01-01")}));
    putQueue(nlohmann::json::array({{{"commandId", "c-1"},
                                     {"command", {{"type", "teleport"}, {"entryId", "e1"}}},
                                     {"createdAt", rt.scheduler.nowMs()}},
                                    {{"commandId", "c-2"},
                                     {"command", editNotesCommand("e1", 1, "after")},
                                     {"createdAt", rt.scheduler.nowMs()}}}));
    make();
    EXPECT_EQ(snapshot()->status.pending, 2u);
    EXPECT_EQ(visible("e1")->notes, "after");
}

// A missing confirmed part means no entries. It does not make the cache unreadable.
TEST_F(StorePersistTest, ACacheWithoutConfirmedRestoresTheWorkspaceWithNoEntries) {
    putCache({{"bootstrap", bootstrapJson()}});
    make();
    EXPECT_TRUE(snapshot()->ready);
    EXPECT_TRUE(snapshot()->entries->empty());
}

// The reverse of an unreadable outbox: that one also discards the cache, while an unreadable cache
// leaves the outbox alone.
TEST_F(StorePersistTest, AnUnreadableCacheLeavesNoCachedDataButKeepsTheOutbox) {
    (void)rt.storage.set(cacheKey, "{not json");
    putQueue(nlohmann::json::array({{{"commandId", "c-1"}, {"command", stopCommand("e1")}, {"createdAt", 5}}}));
    make();
    EXPECT_FALSE(snapshot()->ready);
    EXPECT_EQ(store->outbox().size(), 1u);
}

TEST_F(StorePersistTest, ClearingRemovesBothItemsAndEmptiesTheStore) {
    makeStarted();
    store->merge({makeEntry("e1", "2026-01-01")}, true);
    ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok);
    // Shows that the item was there, so its absence further down is the work of clearing.
    ASSERT_TRUE(rt.storage.contains(queueKey));
    store->stop();
    store->clearLocalData();
    EXPECT_FALSE(rt.storage.contains(queueKey));
    EXPECT_FALSE(rt.storage.contains(cacheKey));
    EXPECT_FALSE(snapshot()->ready);
    EXPECT_TRUE(snapshot()->entries->empty());
    EXPECT_EQ(snapshot()->status.pending, 0u);
}

TEST_F(StorePersistTest, WithoutStorageEverythingStaysInMemory) {
    make(false);
    store->start();
    answerBootstrap();
    store->merge({makeEntry("e1", "2026-01-01")}, true);
    EXPECT_THAT(visible("e1"), NotNull());
    EXPECT_TRUE(rt.storage.values().empty());
}

TEST_F(StorePersistTest, TwoUsersOfOneServiceKeepApartItems) {
    make(true, "https://wrenfold.test|u1");
    store->start();
    answerBootstrap(bootstrapJson("u1"));
    store->merge({makeEntry("mine", "2026-01-01")}, true);
    // The first user's store is gone before the second is built, so what remains of it is what it
    // saved.
    store.reset();

    make(true, "https://wrenfold.test|u2");
    EXPECT_FALSE(snapshot()->ready);
    EXPECT_TRUE(snapshot()->entries->empty());
    // Building the second store leaves the first user's cache in place.
    EXPECT_TRUE(rt.storage.contains("wrenfold:https://wrenfold.test|u1:cache"));
}

} // namespace
} // namespace wrenfold::test
