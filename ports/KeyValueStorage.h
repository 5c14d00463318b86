#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold {

struct [[nodiscard]] StorageWrite {
    bool ok = true;
    std::string error; // why the write failed, when !ok

    static StorageWrite success() { return {}; }
    static StorageWrite failure(std::string why) { return {false, std::move(why)}; }
};

// A read that failed is not a missing value: the caller decides what to tell the user.
struct [[nodiscard]] StorageRead {
    std::optional<std::string> value; // absent when the key is missing or the read failed
    std::string error;                // why the read failed; empty when it did not

    [[nodiscard]] bool failed() const { return !error.empty(); }
};

// One change of a batch: the value to store, or nothing to remove the key.
struct StorageChange {
    std::string key;
    std::optional<std::string> value;
};

// Persistent text values by text key. Each write is durable when it reports success.
class KeyValueStorage {
public:
    virtual ~KeyValueStorage() = default;
    virtual StorageRead read(std::string_view key) = 0;
    virtual StorageWrite set(std::string_view key, std::string_view value) = 0;
    virtual StorageWrite remove(std::string_view key) = 0;
    // Every change or none: values that must agree never land half-written.
    virtual StorageWrite writeBatch(const std::vector<StorageChange>& changes) = 0;
    // Set when the data could not be read and was put aside for a fresh start: what happened and
    // what was kept, for the user. Empty otherwise.
    [[nodiscard]] virtual std::string damageReport() const { return {}; }

    // The value, or nothing when the key is missing or could not be read.
    [[nodiscard]] std::optional<std::string> get(std::string_view key) { return read(key).value; }
};

} // namespace wrenfold
