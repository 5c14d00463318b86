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
// A damaged file is never overwritten: it is renamed aside, what still reads is carried over to
// a fresh file, and damageReport() says so.
class SqliteKeyValueStorage final : public KeyValueStorage {
public:
    // Creates the file (not its folder) and the table when missing. A write waits up to
    // `busyTimeoutMs` for another connection's lock before it fails.
    static StorageOpen open(const std::string& path, int busyTimeoutMs = 2000);
    ~SqliteKeyValueStorage() override;
    SqliteKeyValueStorage(const SqliteKeyValueStorage&) = delete;
    SqliteKeyValueStorage& operator=(const SqliteKeyValueStorage&) = delete;

    // No value and no error when the key is missing; an error when the read failed.
    StorageRead read(std::string_view key) override;
    StorageWrite set(std::string_view key, std::string_view value) override;
    StorageWrite remove(std::string_view key) override;
    StorageWrite writeBatch(const std::vector<StorageChange>& changes) override;
    [[nodiscard]] std::string damageReport() const override { return damage_; }

private:
    SqliteKeyValueStorage(std::string path, int busyTimeoutMs)
        : path_(std::move(path)),
          busyTimeoutMs_(busyTimeoutMs) {}
    // Opens path_ and makes the table; empty on success, else why not. Sets the code it failed with.
    std::string connect(int* failedWith);
    StorageWrite apply(const std::vector<StorageChange>& changes);
    // Renames the damaged file aside, starts a fresh one with the rows that still read, and
    // notes it in damage_.
    void setAside(const std::string& why);

    std::string path_;
    int busyTimeoutMs_;
    sqlite3* db_ = nullptr;
    std::string damage_;
    bool settingAside_ = false;
};

} // namespace wrenfold
