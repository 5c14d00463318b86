#include "sync/store/StoreCache.h"
#include "tests/sync/store/StoreFixture.h"

#include <gmock/gmock.h>

namespace wrenfold::test {
namespace {

using ::testing::IsNull;
using ::testing::NotNull;

class StorePersistTest : public StoreFixture {
protected:
    const std::string queueKey = std::string("wrenfold:") + kStorageKey + ":queue";
    const std::string cacheKey = std::string("wrenfold:") + kStorageKey + ":cache";

    void putCache(const nlohmann::json& cache) { (void)rt.storage.set(cacheKey, cache.dump()); }
    void putQueue(const nlohmann::json& queue) { (void)rt.storage.set(queueKey, queue.dump()); }

    static nlohmann::json cacheWith(const std::vector<TimeEntry>& entries) {
        nlohmann::json confirmed = nlohmann::json::object();
        for (const auto& entry : entries) confirmed[entry.id] = nlohmann::json(toJson(entry));
        return {{"bootstrap", bootstrapJson()}, {"confirmed", confirmed}};
    }
};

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
    const std::size_t writesBefore = rt.storage.writeCount();
    ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok);
    EXPECT_EQ(rt.storage.writeCount(), writesBefore + 1);
    EXPECT_EQ(*stored(":cache"), cacheBefore);
    // A status change alone writes nothing.
    pendingCommand()->fail();
    EXPECT_EQ(rt.storage.writeCount(), writesBefore + 1);
}

TEST_F(StorePersistTest, AFailedWriteIsTriedAgainWithTheNextChange) {
    makeStarted();
    rt.storage.failWrites(true);
    store->merge({makeEntry("e1", "2026-01-01")}, true);
    EXPECT_THAT(visible("e1"), NotNull()); // memory stays valid
    rt.storage.failWrites(false);
    ASSERT_TRUE(store->dispatch(stopCommand("e1")).ok);
    auto cache = nlohmann::json::parse(*stored(":cache"));
    EXPECT_TRUE(cache["confirmed"].contains("e1"));
}

TEST_F(StorePersistTest, ARestartWithoutNetworkShowsTheCachedWorkspaceAndQueuedCommandsAtOnce) {
    auto running = makeEntry("r", "2026-01-01");
    running.timerStartedAt = rt.scheduler.nowMs() - 60000;
    putCache(cacheWith({makeEntry("e1", "2026-01-01", 2), running}));
    putQueue(nlohmann::json::array({{{"commandId", "c-1"},
                                     {"command", editNotesCommand("e1", 2, "offline edit")},
                                     {"createdAt", rt.scheduler.nowMs() - 1000}}}));
    make();
    EXPECT_TRUE(snapshot()->ready);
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

    rt.platform.fireNetworkBack();
    answerBootstrap();
    auto* sent = pendingCommand();
    ASSERT_THAT(sent, NotNull());
    EXPECT_EQ(sent->jsonBody()["commandId"], "c-1");
}

TEST_F(StorePersistTest, AnUnreadableOutboxGivesAnEmptyStoreAndBothItemsAreReplaced) {
    putCache(cacheWith({makeEntry("e1", "2026-01-01")}));
    (void)rt.storage.set(queueKey, "[{\"commandId\": 1");
    make();
    EXPECT_FALSE(snapshot()->ready);
    EXPECT_TRUE(snapshot()->entries->empty());
    EXPECT_TRUE(store->outbox().empty());

    store->start();
    answerBootstrap();
    EXPECT_EQ(nlohmann::json::parse(*stored(":queue")), nlohmann::json::array());
    auto cache = nlohmann::json::parse(*stored(":cache"));
    EXPECT_TRUE(cache["confirmed"].empty());
}

TEST_F(StorePersistTest, AnOutboxItemOfTheWrongShapeSpoilsTheWholeOutbox) {
    putQueue(nlohmann::json::array(
        {{{"commandId", "c-1"}, {"command", stopCommand("e1")}, {"createdAt", 5}}, {{"commandId", "c-2"}}}));
    make();
    EXPECT_TRUE(store->outbox().empty());
}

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

TEST_F(StorePersistTest, ACacheWithoutConfirmedRestoresTheWorkspaceWithNoEntries) {
    putCache({{"bootstrap", bootstrapJson()}});
    make();
    EXPECT_TRUE(snapshot()->ready);
    EXPECT_TRUE(snapshot()->entries->empty());
}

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
    store.reset();

    make(true, "https://wrenfold.test|u2");
    EXPECT_FALSE(snapshot()->ready);
    EXPECT_TRUE(snapshot()->entries->empty());
    EXPECT_TRUE(rt.storage.contains("wrenfold:https://wrenfold.test|u1:cache"));
}

} // namespace
} // namespace wrenfold::test
