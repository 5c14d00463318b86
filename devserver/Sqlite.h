#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace wrenfold::devserver {

// One SQLite connection shared by every request thread. Callers hold lock() for a whole
// operation, so that a read-modify-write never interleaves with another request.
class Database {
public:
    // An empty path opens a private in-memory database.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    [[nodiscard]] std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }
    void exec(const char* sql);
    [[nodiscard]] sqlite3* handle() const { return db_; }
    [[nodiscard]] std::int64_t changes() const;
    // Changes whenever anything in the database was written: answers read while it holds still
    // may be kept and given again. Read without lock(); a write counts before its lock is let go.
    struct Version {
        std::uint64_t database = 0; // no two Database objects of a process share it
        std::uint64_t writes = 0;
        bool operator==(const Version&) const = default;
    };
    [[nodiscard]] Version dataVersion() const { return {id_, writes_.load(std::memory_order_acquire)}; }
    void noteWrite() { writes_.fetch_add(1, std::memory_order_acq_rel); }

    // Prepared statements are kept for their next use: parsing the SQL again for every request
    // took a good part of the time each request held lock().
    [[nodiscard]] sqlite3_stmt* takeStatement(const char* sql);
    void giveBack(sqlite3_stmt* statement);

private:
    sqlite3* db_ = nullptr;
    std::recursive_mutex mutex_;
    const std::uint64_t id_;
    std::atomic<std::uint64_t> writes_{0};
    std::mutex statementsMutex_;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> statements_; // ready, by their SQL
};

// A prepared statement; values are always bound, never spliced into the SQL text.
// Failures of the database itself are programming or disk faults and throw.
class Statement {
public:
    Statement(Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    Statement& bindNull(int index);
    Statement& bindBlob(int index, std::string_view bytes);

    // True while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] std::string text(int column) const;
    [[nodiscard]] std::int64_t integer(int column) const;
    [[nodiscard]] bool boolean(int column) const { return integer(column) != 0; }
    [[nodiscard]] std::string blob(int column) const;

private:
    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace wrenfold::devserver
