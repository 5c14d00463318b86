#include "devserver/Sqlite.h"

#include <sqlite3.h>

#include <stdexcept>

namespace wrenfold::devserver {

namespace {
std::atomic<std::uint64_t> nextDatabaseId{1};

[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
} // namespace

Database::Database(const std::string& path) : id_(nextDatabaseId.fetch_add(1)) {
    const std::string name = path.empty() ? ":memory:" : path;
    if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open database " + name + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA foreign_keys = ON");
    if (!path.empty()) {
        exec("PRAGMA journal_mode = WAL");
    }
}

Database::~Database() {
    for (auto& [sql, ready] : statements_) {
        for (sqlite3_stmt* statement : ready) {
            sqlite3_finalize(statement);
        }
    }
    sqlite3_close(db_);
}

sqlite3_stmt* Database::takeStatement(const char* sql) {
    {
        const std::lock_guard lock(statementsMutex_);
        const auto it = statements_.find(sql);
        if (it != statements_.end() && !it->second.empty()) {
            sqlite3_stmt* statement = it->second.back();
            it->second.pop_back();
            return statement;
        }
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
        fail(db_, "prepare");
    }
    return statement;
}

void Database::giveBack(sqlite3_stmt* statement) {
    // A statement nested in another of the same text is rare; a few are kept for it.
    constexpr std::size_t kKeptPerText = 4;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    const std::lock_guard lock(statementsMutex_);
    std::vector<sqlite3_stmt*>& ready = statements_[sqlite3_sql(statement)];
    if (ready.size() < kKeptPerText) {
        ready.push_back(statement);
    } else {
        sqlite3_finalize(statement);
    }
}

void Database::exec(const char* sql) {
    noteWrite();
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("sql failed: " + message);
    }
}

std::int64_t Database::changes() const { return sqlite3_changes(db_); }

Statement::Statement(Database& db, const char* sql) : db_(db), stmt_(db.takeStatement(sql)) {}

Statement::~Statement() { db_.giveBack(stmt_); }

Statement& Statement::bind(int index, std::string_view text) {
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(db_.handle(), "bind");
    }
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) {
        fail(db_.handle(), "bind");
    }
    return *this;
}

Statement& Statement::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) {
        fail(db_.handle(), "bind");
    }
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(db_.handle(), "bind");
    }
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (!sqlite3_stmt_readonly(stmt_)) {
        db_.noteWrite();
    }
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail(db_.handle(), "step");
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string Statement::text(int column) const {
    const auto* bytes = sqlite3_column_text(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)) : std::string();
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::blob(int column) const {
    const void* bytes = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)) : std::string();
}

} // namespace wrenfold::devserver
