/*
 * Exercises the runtime ports against a real Qt event loop, real SQLite files and real random
 * bytes. The scheduler tests post tasks and then pump events until a condition holds, since
 * nothing runs while the test body itself is busy. The storage tests share a fixture with a folder
 * of its own; they reopen the database file, lock it from a second connection or overwrite it,
 * then check what the storage reports and still holds. The last test builds a whole runtime over a
 * fake shell bridge and checks that its ports lead to the given bridge and one shared storage.
 */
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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wrenfold {
namespace {

TEST(QtScheduler, RunsTasksInDueOrderAndHonoursCancel) {
    QtScheduler scheduler;
    std::vector<std::string> log;
    const auto start = scheduler.nowMs();
    scheduler.schedule(60, [&] { log.emplace_back("c"); });
    // Scheduling from inside a running task must work too. The delay counts from that moment, so
    // a0 is due at about 20 ms, ahead of b at 40 and c at 60.
    scheduler.schedule(20, [&] {
        log.emplace_back("a");
        scheduler.schedule(0, [&] { log.emplace_back("a0"); });
    });
    auto cancelled = scheduler.schedule(30, [&] { log.emplace_back("cancelled"); });
    scheduler.schedule(40, [&] { log.emplace_back("b"); });
    scheduler.cancel(cancelled);
    // A second cancel of the same id, and a number that came from no schedule call here, must
    // leave the other tasks alone.
    scheduler.cancel(cancelled);
    scheduler.cancel(424242);
    // Four entries are enough to catch a cancel that did not work: the task due at 30 ms would
    // take the third place, before b, and the comparison below would fail.
    ASSERT_TRUE(test::processEventsUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a0", "b", "c"}));
    // The wall clock and the timer clock round apart by up to a millisecond.
    EXPECT_GE(scheduler.nowMs() - start, 59) << "tasks wait for their delay";
}

TEST(QtScheduler, DestroyingItDropsPendingTasks) {
    bool ran = false;
    {
        QtScheduler scheduler;
        scheduler.schedule(0, [&] { ran = true; });
    }
    QtScheduler other;
    bool otherRan = false;
    // This task is posted later and with a longer delay than the dropped one. Once it has run, a
    // leftover 0 ms task would have had its turn in the same event loop.
    other.schedule(5, [&] { otherRan = true; });
    ASSERT_TRUE(test::processEventsUntil([&] { return otherRan; }));
    EXPECT_FALSE(ran);
}

class SqliteStorage : public ::testing::Test {
protected:
    // The name is the same on each call, so opening path() again within a test reaches the same
    // file. The files that appear beside it are removed together with dir.
    std::string path() const { return dir.filePath("storage.sqlite3").toStdString(); }
    QTemporaryDir dir;
};

TEST_F(SqliteStorage, StoresAnyTextUnderAnyKeyAndKeepsItAcrossOpenings) {
    // Quotes and SQL text would break statements built by pasting strings together. The explicit
    // length 12 (6 + 1 + 5) keeps the zero byte, where a plain literal would end at "before". The
    // last value is 3 MiB, far more than one database page.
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
        // Writing a key that already exists must replace it instead of failing on a duplicate.
        ASSERT_TRUE(opened.storage->set("empty", "").ok);
        ASSERT_TRUE(opened.storage->set("gone", "soon").ok);
        ASSERT_TRUE(opened.storage->remove("gone").ok);
        // Removing an absent key counts as success, so callers need not check for it first.
        ASSERT_TRUE(opened.storage->remove("never there").ok);
    }
    // The block above has ended the first opening, so these reads must be answered from the file.
    auto reopened = SqliteKeyValueStorage::open(path());
    ASSERT_TRUE(reopened.storage) << reopened.error;
    // Comparing with the optional keeps two cases apart: the key "empty" holds an empty text,
    // while a removed or unknown key gives nullopt.
    for (const auto& [key, value] : values) EXPECT_EQ(reopened.storage->get(key), value) << key;
    EXPECT_EQ(reopened.storage->get("gone"), std::nullopt);
    EXPECT_EQ(reopened.storage->get("missing"), std::nullopt);
}

TEST_F(SqliteStorage, UsesWriteAheadLogging) {
    auto opened = SqliteKeyValueStorage::open(path());
    ASSERT_TRUE(opened.storage);
    sqlite3* db = nullptr;
    // A second plain connection can ask for the mode because SQLite records WAL in the database
    // file itself. The other journal modes are settings of one connection and would not show here.
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The text belongs to the statement, so it has to be compared before sqlite3_finalize frees
    // it.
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
    // IMMEDIATE takes the write lock at once; a plain BEGIN would take none until its first write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto write = opened.storage->set("k", "after");
    EXPECT_FALSE(write.ok);
    // SQLite's own wording, "database is locked", has to reach the caller.
    EXPECT_NE(write.error.find("locked"), std::string::npos) << write.error;
    auto removal = opened.storage->remove("k");
    EXPECT_FALSE(removal.ok);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(opened.storage->get("k"), "before");
    // The same storage object must work again once the lock is gone; a refused write may not leave
    // it stuck in a failed state.
    EXPECT_TRUE(opened.storage->set("k", "after").ok);
    EXPECT_EQ(opened.storage->get("k"), "after");
}

TEST_F(SqliteStorage, ABatchIsWrittenWhollyOrNotAtAll) {
    auto opened = SqliteKeyValueStorage::open(path(), 0);
    ASSERT_TRUE(opened.storage);
    ASSERT_TRUE(opened.storage->writeBatch({{"queue", "[1]"}, {"cache", "{}"}, {"gone", "x"}}).ok);
    // In a batch, nullopt in place of a value removes the key. Keys the batch does not name stay
    // as they are, so cache is still {} further down.
    ASSERT_TRUE(opened.storage->writeBatch({{"queue", "[]"}, {"gone", std::nullopt}}).ok);
    EXPECT_EQ(opened.storage->get("queue"), "[]");
    EXPECT_EQ(opened.storage->get("gone"), std::nullopt);
    // A batch that cannot finish (another process holds the lock) leaves every value as it was.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The batch changes two keys, so both are checked afterwards: a half-written batch would show
    // up in one of them.
    auto refused = opened.storage->writeBatch({{"queue", "[2]"}, {"cache", "{\"b\":1}"}});
    EXPECT_FALSE(refused.ok);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(opened.storage->get("queue"), "[]");
    EXPECT_EQ(opened.storage->get("cache"), "{}");
    // The identical batch now succeeds, which shows that the lock caused the refusal and not the
    // content.
    EXPECT_TRUE(opened.storage->writeBatch({{"queue", "[2]"}, {"cache", "{\"b\":1}"}}).ok);
    EXPECT_EQ(opened.storage->get("cache"), "{\"b\":1}");
}

// A file that cannot be opened reads as an empty string, so a missing copy shows up as a failed
// comparison.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites one page of the file, as a failing disk would.
void overwritePage(const std::string& path, std::size_t page, std::size_t pageSize = 4096) {
    // Asking for in as well as out keeps the rest of the file; out alone would cut it to zero
    // length.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    // SQLite numbers pages from 1, so page 1 starts at offset 0 and page 3 at 8192.
    file.seekp(static_cast<std::streamoff>((page - 1) * pageSize));
    const std::string garbage(pageSize, '\xA5');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

TEST_F(SqliteStorage, ADamagedPageFailsTheReadAndTheFileIsKeptAsideWithWhatStillReads) {
    // 300 values of 200 bytes make 60,000 bytes, at least fifteen pages of 4096. One bad page
    // therefore spoils some rows and leaves others readable.
    constexpr int kRows = 300;
    // Starting at 1000 gives all keys the same length, k1000 to k1299, so their text order is also
    // the order of insertion.
    auto key = [](int i) { return "k" + std::to_string(1000 + i); };
    {
        auto opened = SqliteKeyValueStorage::open(path());
        ASSERT_TRUE(opened.storage);
        for (int i = 0; i < kRows; ++i) ASSERT_TRUE(opened.storage->set(key(i), std::string(200, 'v')).ok);
    }
    // The size is taken after the storage is closed, because SQLite moves the write-ahead log into
    // the main file when the last connection closes. The division gives the number of the last
    // page, provided the database uses 4096-byte pages.
    const std::size_t pages = std::filesystem::file_size(path()) / 4096;
    overwritePage(path(), pages); // the last leaf of the table
    const std::string damaged = fileBytes(path());

    // Opening must still succeed, as the damage lies far behind the first page and comes to light
    // when a read reaches it.
    auto opened = SqliteKeyValueStorage::open(path());
    ASSERT_TRUE(opened.storage) << opened.error;
    auto& storage = *opened.storage;
    int failedAt = -1;
    // Reads up to the bad page must find their rows. The failing one has to give an error and no
    // value, so that damage is not mistaken for an absent key. The loop stops there because that
    // read changes what the storage holds.
    for (int i = 0; i < kRows && failedAt < 0; ++i) {
        StorageRead read = storage.read(key(i));
        if (read.failed()) {
            failedAt = i;
            EXPECT_FALSE(read.value.has_value());
            EXPECT_NE(read.error.find("malformed"), std::string::npos) << read.error;
        } else {
            EXPECT_TRUE(read.value.has_value()) << key(i);
        }
    }
    ASSERT_GE(failedAt, 0) << "no read met the damaged page";

    const std::string aside = path() + ".damaged";
    EXPECT_EQ(fileBytes(aside), damaged) << "kept as it was";
    // The same storage object now answers from the rows that could be saved: more than none, but
    // fewer than 300, since those on the overwritten page are lost.
    int carried = 0;
    for (int i = 0; i < kRows; ++i) carried += storage.get(key(i)).has_value() ? 1 : 0;
    EXPECT_GT(carried, 0);
    EXPECT_LT(carried, kRows);
    const std::string report = storage.damageReport();
    EXPECT_NE(report.find(aside), std::string::npos) << report;
    // The number in the report must match what can really be read back.
    EXPECT_NE(report.find("the " + std::to_string(carried) + " items"), std::string::npos) << report;
    EXPECT_TRUE(storage.set("after", "works").ok);
    EXPECT_EQ(storage.get("after"), "works");
}

TEST_F(SqliteStorage, AFileThatIsNoDatabaseIsKeptAsideAndNeverReplaced) {
    // Both rounds ruin the same path. The second finds the name .damaged taken and must move on to
    // .damaged-2, leaving the first copy untouched.
    for (int round = 1; round <= 2; ++round) {
        {
            std::ofstream garbage(path(), std::ios::binary | std::ios::trunc);
            // The round number stands at the front so that the first 7 bytes tell the two copies
            // apart.
            garbage << "round " << round << std::string(8000, '#');
        }
        auto opened = SqliteKeyValueStorage::open(path());
        ASSERT_TRUE(opened.storage) << opened.error;
        EXPECT_NE(opened.storage->damageReport().find("not a database"), std::string::npos)
            << opened.storage->damageReport();
        EXPECT_TRUE(opened.storage->set("k", "v").ok);
    }
    EXPECT_EQ(fileBytes(path() + ".damaged").substr(0, 7), "round 1");
    EXPECT_EQ(fileBytes(path() + ".damaged-2").substr(0, 7), "round 2");
}

TEST_F(SqliteStorage, OpeningAnUnusablePlaceSaysWhy) {
    // The first place lies in a folder that does not exist and the second is itself a folder, so
    // neither can be opened as a database file.
    const std::string cases[] = {dir.filePath("missing-folder/storage.sqlite3").toStdString(),
                                 dir.path().toStdString()};
    for (const auto& place : cases) {
        auto opened = SqliteKeyValueStorage::open(place);
        EXPECT_EQ(opened.storage, nullptr) << place;
        EXPECT_NE(opened.error.find(place), std::string::npos) << opened.error;
    }
}

TEST(SodiumRandom, FillsWithFreshBytes) {
    SodiumRandom random;
    std::array<std::uint8_t, 32> a{};
    std::array<std::uint8_t, 32> b{};
    random.fill(a);
    random.fill(b);
    // Two honest fills of 32 bytes agree with a chance of 1 in 2^256, so equal arrays mean the
    // bytes are not fresh.
    EXPECT_NE(a, b);
    EXPECT_NE(a, (std::array<std::uint8_t, 32>{}));
    // An empty span is a valid request with nothing to write; the call just has to return.
    random.fill(std::span<std::uint8_t>());
}

TEST(QtPlatformSignals, FedSignalsReachSubscribersAndNetworkBackNeedsAnOutage) {
    QtPlatformSignals platform;
    int back = 0;
    int visible = 0;
    int focus = 0;
    // The handles are kept in variables because letting go of one ends its subscription, as
    // b.reset() shows below.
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
    // Two reports of false in a row are a single outage, so the first true counts 1. The next true
    // follows no outage and adds nothing; another false and true make it 2.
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
    // Written through the port and read through the runtime's own accessor, which must both reach
    // one storage.
    ASSERT_TRUE(ports.storage.set("wrenfold:x", "1").ok);
    EXPECT_EQ(created.runtime->storage().get("wrenfold:x"), "1");
    // Comparing addresses shows that the port refers to the given bridge itself and not to a copy.
    EXPECT_EQ(&ports.bridge, &bridge);
    bool ran = false;
    ports.scheduler.schedule(1, [&] { ran = true; });
    EXPECT_TRUE(test::processEventsUntil([&] { return ran; }));

    // A storage that cannot be opened must stop the whole creation: the caller gets an error text
    // and no half-built runtime.
    auto failed = QtRuntime::create(bridge, {dir.filePath("no/such/folder/rt.sqlite3").toStdString()});
    EXPECT_EQ(failed.runtime, nullptr);
    EXPECT_FALSE(failed.error.empty());
}

} // namespace
} // namespace wrenfold
