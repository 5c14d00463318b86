#pragma once

#include "ports/KeyValueStorage.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace wrenfold::test {

// Storage in memory that the test can make refuse writes.
class FakeKeyValueStorage final : public KeyValueStorage {
public:
    [[nodiscard]] std::optional<std::string> get(std::string_view key) override;
    StorageWrite set(std::string_view key, std::string_view value) override;
    StorageWrite remove(std::string_view key) override;

    // While set, every set() and remove() fails with `why` and changes nothing.
    void failWrites(bool fail, std::string why = "disk I/O error") {
        failWrites_ = fail;
        failWhy_ = std::move(why);
    }
    // Fails only writes whose key passes `which` (for failing one key, not all).
    void failWritesWhere(std::function<bool(std::string_view key)> which, std::string why = "disk I/O error") {
        failWhich_ = std::move(which);
        failWhy_ = std::move(why);
    }

    [[nodiscard]] const std::map<std::string, std::string, std::less<>>& values() const { return values_; }
    [[nodiscard]] bool contains(std::string_view key) const { return values_.find(key) != values_.end(); }
    // Writes attempted, failed ones included.
    [[nodiscard]] std::size_t writeCount() const { return writes_; }

private:
    [[nodiscard]] bool refuses(std::string_view key) const;

    std::map<std::string, std::string, std::less<>> values_;
    bool failWrites_ = false;
    std::function<bool(std::string_view)> failWhich_;
    std::string failWhy_;
    std::size_t writes_ = 0;
};

} // namespace wrenfold::test
