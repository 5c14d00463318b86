#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wrenfold {

struct [[nodiscard]] StorageWrite {
    bool ok = true;
    std::string error; // why the write failed, when !ok

    static StorageWrite success() { return {}; }
    static StorageWrite failure(std::string why) { return {false, std::move(why)}; }
};

// Persistent text values by text key. Each write is durable when it reports success.
class KeyValueStorage {
public:
    virtual ~KeyValueStorage() = default;
    [[nodiscard]] virtual std::optional<std::string> get(std::string_view key) = 0;
    virtual StorageWrite set(std::string_view key, std::string_view value) = 0;
    virtual StorageWrite remove(std::string_view key) = 0;
};

} // namespace wrenfold
