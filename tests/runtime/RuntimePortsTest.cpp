#include "runtime/QtPlatformSignals.h"
#include "runtime/QtRuntime.h"
#include "runtime/QtScheduler.h"
#include "runtime/SodiumRandom.h"
#include "runtime/SqliteKeyValueStorage.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/FakeShellBridge.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <string>
#include <vector>

namespace wrenfold {
namespace {

TEST(QtScheduler, RunsTasksInDueOrderAndHonoursCancel) {
    QtScheduler scheduler;
    std::vector<std::string> log;
    const auto start = scheduler.nowMs();
    scheduler.schedule(60, [&] { log.push_back("c"); });
    scheduler.schedule(20, [&] {
        log.push_back("a");
        scheduler.schedule(0, [&] { log.push_back("a0"); });
    });
    auto cancelled = scheduler.schedule(30, [&] { log.push_back("cancelled"); });
    scheduler.schedule(40, [&] { log.push_back("b"); });
    scheduler.cancel(cancelled);
    scheduler.cancel(cancelled);
    scheduler.cancel(424242);
    ASSERT_TRUE(test::processEventsUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a0", "b", "c"}));
    // Coarse timers may fire 5% early, and the wall clock and the timer clock round apart.
    EXPECT_GE(scheduler.nowMs() - start, 55) << "tasks wait for their delay";
}

TEST(QtScheduler, DestroyingItDropsPendingTasks) {
    bool ran = false;
    {
        QtScheduler scheduler;
        scheduler.schedule(0, [&] { ran = true; });
    }
    QtScheduler other;
    bool otherRan = false;
    other.schedule(5, [&] { otherRan = true; });
    ASSERT_TRUE(test::processEventsUntil([&] { return otherRan; }));
    EXPECT_FALSE(ran);
}

class SqliteStorage : public ::testing::Test {
protected:
    std::string path() const { return dir.filePath("storage.sqlite3").toStdString(); }
    QTemporaryDir dir;
};

TEST_F(SqliteStorage, StoresAnyTextUnderAnyKeyAndKeepsItAcrossOpenings) {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"wrenfold:menubar:server", "https://wrenfold.test"},
        {"a'); DROP TABLE kv; --", "quote ' and \" inside"},
        {"wrenfold:unicode:\xC3\xA4", "\xE2\x8F\xB1 timer"},
        {"empty", ""},
        {"nul", std::string("before\0after", 12)},
        {"large", std::string(3 << 20, 'x')},
    };
    {
        auto opened = SqliteKeyValueStorage::open(path());
        ASSERT_TRUE(opened.storage) << opened.error;
        for (const auto& [key, value] : values) ASSERT_TRUE(opened.storage->set(key, value).ok) << key;
        ASSERT_TRUE(opened.storage->set("empty", "").ok);
        ASSERT_TRUE(opened.storage->set("gone", "soon").ok);
        ASSERT_TRUE(opened.storage->remove("gone").ok);
        ASSERT_TRUE(opened.storage->remove("never there").ok);
    }
    auto reopened = SqliteKeyValueStorage::open(path());
    ASSERT_TRUE(reopened.storage) << reopened.error;
    for (const auto& [key, value] : values) EXPECT_EQ(reopened.storage->get(key), value) << key;
    EXPECT_EQ(reopened.storage->get("gone"), std::nullopt);
    EXPECT_EQ(reopened.storage->get("missing"), std::nullopt);
}

TEST_F(SqliteStorage, UsesWriteAheadLogging) {
    auto opened = SqliteKeyValueStorage::open(path());
    ASSERT_TRUE(opened.storage);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(SqliteStorage, FailedWriteIsReportedAndChangesNothing) {
    auto opened = SqliteKeyValueStorage::open(path(), 0);
    ASSERT_TRUE(opened.storage);
    ASSERT_TRUE(opened.storage->set("k", "before").ok);
    // Another process holding the write lock makes our writes fail.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto write = opened.storage->set("k", "after");
    EXPECT_FALSE(write.ok);
    EXPECT_NE(write.error.find("locked"), std::string::npos) << write.error;
    auto removal = opened.storage->remove("k");
    EXPECT_FALSE(removal.ok);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(opened.storage->get("k"), "before");
    EXPECT_TRUE(opened.storage->set("k", "after").ok);
    EXPECT_EQ(opened.storage->get("k"), "after");
}

TEST_F(SqliteStorage, OpeningAnUnusablePlaceSaysWhy) {
    const std::string cases[] = {dir.filePath("missing-folder/storage.sqlite3").toStdString(), dir.path().toStdString()};
    for (const auto& place : cases) {
        auto opened = SqliteKeyValueStorage::open(place);
        EXPECT_EQ(opened.storage, nullptr) << place;
        EXPECT_NE(opened.error.find(place), std::string::npos) << opened.error;
    }
}

TEST(SodiumRandom, FillsWithFreshBytes) {
    SodiumRandom random;
    std::array<std::uint8_t, 32> a{}, b{};
    random.fill(a);
    random.fill(b);
    EXPECT_NE(a, b);
    EXPECT_NE(a, (std::array<std::uint8_t, 32>{}));
    random.fill(std::span<std::uint8_t>());
}

TEST(QtPlatformSignals, FedSignalsReachSubscribersAndNetworkBackNeedsAnOutage) {
    QtPlatformSignals platform;
    int back = 0, visible = 0, focus = 0;
    auto a = platform.onNetworkBack([&] { ++back; });
    auto b = platform.onVisible([&] { ++visible; });
    auto c = platform.onFocus([&] { ++focus; });
    platform.notifyVisible();
    platform.notifyFocus();
    platform.notifyFocus();
    struct Step {
        bool connected;
        int backAfter;
    };
    const Step steps[] = {{false, 0}, {false, 0}, {true, 1}, {true, 1}, {false, 1}, {true, 2}};
    for (const auto& step : steps) {
        platform.reachabilityReported(step.connected);
        EXPECT_EQ(back, step.backAfter);
    }
    b.reset();
    platform.notifyVisible();
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(focus, 2);
}

TEST(QtRuntime, WiresThePortsOverTheGivenStorage) {
    QTemporaryDir dir;
    test::FakeShellBridge bridge;
    auto created = QtRuntime::create(bridge, {dir.filePath("rt.sqlite3").toStdString(), std::chrono::seconds(5)});
    ASSERT_TRUE(created.runtime) << created.error;
    Runtime ports = created.runtime->runtime();
    ASSERT_TRUE(ports.storage.set("wrenfold:x", "1").ok);
    EXPECT_EQ(created.runtime->storage().get("wrenfold:x"), "1");
    EXPECT_EQ(&ports.bridge, &bridge);
    bool ran = false;
    ports.scheduler.schedule(1, [&] { ran = true; });
    EXPECT_TRUE(test::processEventsUntil([&] { return ran; }));

    auto failed = QtRuntime::create(bridge, {dir.filePath("no/such/folder/rt.sqlite3").toStdString()});
    EXPECT_EQ(failed.runtime, nullptr);
    EXPECT_FALSE(failed.error.empty());
}

} // namespace
} // namespace wrenfold
