#pragma once

#include "ports/KeyValueStorage.h"

#include <memory>
#include <string>

struct sqlite3;

namespace wrenfold {

class SqliteKeyValueStorage;

struct [[nodiscard]] StorageOpen {
    std::unique_ptr<SqliteKeyValueStorage> storage; // null when opening failed
    std::string error;
};

// Text values by text key in one SQLite table, in WAL mode; each write is its own transaction,
// synced before it reports success. A failed write changes nothing and says why.
class SqliteKeyValueStorage final : public KeyValueStorage {
public:
    // Creates the file (not its folder) and the table when missing. A write waits up to
    // `busyTimeoutMs` for another connection's lock before it fails.
    static StorageOpen open(const std::string& path, int busyTimeoutMs = 2000);
    ~SqliteKeyValueStorage() override;
    SqliteKeyValueStorage(const SqliteKeyValueStorage&) = delete;
    SqliteKeyValueStorage& operator=(const SqliteKeyValueStorage&) = delete;

    // Nothing when the key is missing or the read failed.
    [[nodiscard]] std::optional<std::string> get(std::string_view key) override;
    StorageWrite set(std::string_view key, std::string_view value) override;
    StorageWrite remove(std::string_view key) override;

private:
    explicit SqliteKeyValueStorage(sqlite3* db) : db_(db) {}
    StorageWrite write(const char* sql, std::string_view key, const std::string_view* value);

    sqlite3* db_;
};

} // namespace wrenfold
