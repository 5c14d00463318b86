#include "runtime/SqliteKeyValueStorage.h"

#include <sqlite3.h>

namespace wrenfold {

namespace {

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

int bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace

StorageOpen SqliteKeyValueStorage::open(const std::string& path, int busyTimeoutMs) {
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        std::string error = db ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
        sqlite3_close(db);
        return {nullptr, "Cannot open " + path + ": " + error};
    }
    std::unique_ptr<SqliteKeyValueStorage> storage(new SqliteKeyValueStorage(db));
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // FULL makes each commit durable in WAL mode, not only consistent.
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;";
    char* message = nullptr;
    if (sqlite3_exec(db, setup, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string error = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return {nullptr, "Cannot open " + path + ": " + error};
    }
    return {std::move(storage), {}};
}

SqliteKeyValueStorage::~SqliteKeyValueStorage() { sqlite3_close(db_); }

std::optional<std::string> SqliteKeyValueStorage::get(std::string_view key) {
    Statement s;
    if (sqlite3_prepare_v2(db_, "SELECT value FROM kv WHERE key = ?1", -1, &s.stmt, nullptr) != SQLITE_OK) return std::nullopt;
    if (bindText(s.stmt, 1, key) != SQLITE_OK) return std::nullopt;
    if (sqlite3_step(s.stmt) != SQLITE_ROW) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
    const int size = sqlite3_column_bytes(s.stmt, 0);
    return std::string(text ? text : "", static_cast<std::size_t>(size));
}

StorageWrite SqliteKeyValueStorage::write(const char* sql, std::string_view key, const std::string_view* value) {
    Statement s;
    if (sqlite3_prepare_v2(db_, sql, -1, &s.stmt, nullptr) != SQLITE_OK ||
        bindText(s.stmt, 1, key) != SQLITE_OK || (value && bindText(s.stmt, 2, *value) != SQLITE_OK))
        return StorageWrite::failure(sqlite3_errmsg(db_));
    // One statement outside a transaction is a transaction of its own.
    if (sqlite3_step(s.stmt) != SQLITE_DONE) return StorageWrite::failure(sqlite3_errmsg(db_));
    return StorageWrite::success();
}

StorageWrite SqliteKeyValueStorage::set(std::string_view key, std::string_view value) {
    return write("INSERT INTO kv (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value", key, &value);
}

StorageWrite SqliteKeyValueStorage::remove(std::string_view key) {
    return write("DELETE FROM kv WHERE key = ?1", key, nullptr);
}

} // namespace wrenfold
