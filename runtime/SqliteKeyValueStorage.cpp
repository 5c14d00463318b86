#include "runtime/SqliteKeyValueStorage.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

namespace wrenfold {

namespace {

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

int bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    return std::string(text ? text : "", static_cast<std::size_t>(size));
}

// A damaged page or a file that is no database: unlike a lock or a full disk, waiting won't help.
bool isDamage(int code) {
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// The first name beside `path` that no file has yet, so an earlier damaged file is never replaced.
std::string asideName(const std::string& path) {
    std::error_code ignored;
    std::string name = path + ".damaged";
    for (int n = 2; std::filesystem::exists(name, ignored) || std::filesystem::exists(name + "-wal", ignored); ++n) {
        name = path + ".damaged-" + std::to_string(n);
    }
    return name;
}

constexpr const char* kSetSql =
    "INSERT INTO kv (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kRemoveSql = "DELETE FROM kv WHERE key = ?1";

} // namespace

StorageOpen SqliteKeyValueStorage::open(const std::string& path, int busyTimeoutMs) {
    std::unique_ptr<SqliteKeyValueStorage> storage(new SqliteKeyValueStorage(path, busyTimeoutMs));
    int code = SQLITE_OK;
    std::string error = storage->connect(&code);
    if (!error.empty() && isDamage(code)) {
        storage->setAside(error);
        if (storage->db_) error.clear();
    }
    if (!error.empty()) return {nullptr, "Cannot open " + path + ": " + error};
    return {std::move(storage), {}};
}

std::string SqliteKeyValueStorage::connect(int* failedWith) {
    *failedWith = SQLITE_OK;
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        std::string error = db ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
        *failedWith = db ? sqlite3_extended_errcode(db) : opened;
        sqlite3_close(db);
        return error;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs_);
    // FULL makes each commit durable in WAL mode, not only consistent.
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;";
    char* message = nullptr;
    if (sqlite3_exec(db, setup, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string error = message ? message : sqlite3_errmsg(db);
        *failedWith = sqlite3_extended_errcode(db);
        sqlite3_free(message);
        sqlite3_close(db);
        return error;
    }
    db_ = db;
    return {};
}

SqliteKeyValueStorage::~SqliteKeyValueStorage() { sqlite3_close(db_); }

void SqliteKeyValueStorage::setAside(const std::string& why) {
    // Rows on intact pages still read; only those on the damaged ones are lost from the fresh
    // file. A scan stops at the first damaged page, so a second one comes from the other end.
    std::map<std::string, std::string> rows;
    if (db_) {
        for (const char* sql :
             {"SELECT key, value FROM kv ORDER BY key", "SELECT key, value FROM kv ORDER BY key DESC"}) {
            Statement s;
            if (sqlite3_prepare_v2(db_, sql, -1, &s.stmt, nullptr) != SQLITE_OK) continue;
            while (sqlite3_step(s.stmt) == SQLITE_ROW) rows.emplace(columnText(s.stmt, 0), columnText(s.stmt, 1));
        }
        sqlite3_close(db_);
        db_ = nullptr;
    }
    std::vector<StorageChange> readable;
    readable.reserve(rows.size());
    for (auto& [key, value] : rows) readable.push_back({key, std::move(value)});
    const std::string aside = asideName(path_);
    std::error_code failed;
    std::filesystem::rename(path_, aside, failed);
    if (failed) {
        damage_ = "the local data file is damaged (" + why + ") and could not be moved aside: " + failed.message();
        return;
    }
    std::error_code ignored;
    if (std::filesystem::exists(path_ + "-wal", ignored))
        std::filesystem::rename(path_ + "-wal", aside + "-wal", ignored);
    std::filesystem::remove(path_ + "-shm", ignored);

    int code = SQLITE_OK;
    if (std::string error = connect(&code); !error.empty()) {
        damage_ = "the local data file is damaged (" + why + "); it was kept as " + aside +
                  ", but a fresh one could not be made: " + error;
        return;
    }
    settingAside_ = true;
    const bool carried = readable.empty() || apply(readable).ok;
    settingAside_ = false;
    damage_ = "the local data file is damaged (" + why + "); it was kept as " + aside +
              " and a fresh file was started" +
              (carried ? " with the " + std::to_string(readable.size()) + " items that could still be read" : "");
}

StorageRead SqliteKeyValueStorage::read(std::string_view key) {
    if (!db_) return {std::nullopt, damage_.empty() ? std::string("the local data file is not open") : damage_};
    std::string why;
    int code = SQLITE_OK;
    {
        Statement s;
        code = sqlite3_prepare_v2(db_, "SELECT value FROM kv WHERE key = ?1", -1, &s.stmt, nullptr);
        if (code == SQLITE_OK) code = bindText(s.stmt, 1, key);
        if (code == SQLITE_OK) {
            code = sqlite3_step(s.stmt);
            if (code == SQLITE_ROW) return {columnText(s.stmt, 0), {}};
            if (code == SQLITE_DONE) return {};
        }
        why = sqlite3_errmsg(db_);
    }
    if (isDamage(code)) setAside(why);
    return {std::nullopt, why};
}

StorageWrite SqliteKeyValueStorage::apply(const std::vector<StorageChange>& changes) {
    if (changes.empty()) return StorageWrite::success();
    if (!db_) return StorageWrite::failure(damage_.empty() ? std::string("the local data file is not open") : damage_);
    const bool batch = changes.size() > 1;
    int code = SQLITE_OK;
    auto failure = [&] {
        std::string why = sqlite3_errmsg(db_);
        code = sqlite3_extended_errcode(db_);
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return StorageWrite::failure(std::move(why));
    };
    auto attempt = [&]() -> StorageWrite {
        // One statement outside a transaction is a transaction of its own.
        if (batch && sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return failure();
        for (const auto& change : changes) {
            Statement s;
            if (sqlite3_prepare_v2(db_, change.value ? kSetSql : kRemoveSql, -1, &s.stmt, nullptr) != SQLITE_OK ||
                bindText(s.stmt, 1, change.key) != SQLITE_OK ||
                (change.value && bindText(s.stmt, 2, *change.value) != SQLITE_OK) ||
                sqlite3_step(s.stmt) != SQLITE_DONE)
                return failure();
        }
        if (batch && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return failure();
        return StorageWrite::success();
    };
    StorageWrite result = attempt();
    if (!result.ok && isDamage(code) && !settingAside_) {
        setAside(result.error);
        if (db_) result = attempt();
    }
    // Writes are whole items, seconds apart: the pages they cached (up to 2 MB for a large cache)
    // are not read again soon, and the system's file cache serves them if they are.
    if (db_) sqlite3_db_release_memory(db_);
    return result;
}

StorageWrite SqliteKeyValueStorage::set(std::string_view key, std::string_view value) {
    return apply({StorageChange{std::string(key), std::string(value)}});
}

StorageWrite SqliteKeyValueStorage::remove(std::string_view key) {
    return apply({StorageChange{std::string(key), std::nullopt}});
}

StorageWrite SqliteKeyValueStorage::writeBatch(const std::vector<StorageChange>& changes) { return apply(changes); }

} // namespace wrenfold
