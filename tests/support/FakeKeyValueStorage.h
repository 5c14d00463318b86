#pragma once

#include "ports/KeyValueStorage.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wrenfold::test {

// Storage in memory that the test can make refuse writes.
class FakeKeyValueStorage final : public KeyValueStorage {
public:
    StorageRead read(std::string_view key) override;
    StorageWrite set(std::string_view key, std::string_view value) override;
    StorageWrite remove(std::string_view key) override;
    // All or nothing: one refused key fails the whole batch.
    StorageWrite writeBatch(const std::vector<StorageChange>& changes) override;
    [[nodiscard]] std::string damageReport() const override { return damage_; }

    // Reads of keys that pass `which` fail with `why` (a damaged page); null stops failing.
    void failReadsWhere(std::function<bool(std::string_view key)> which,
                        std::string why = "database disk image is malformed") {
        failReadWhich_ = std::move(which);
        failReadWhy_ = std::move(why);
    }
    // As a storage that put a damaged file aside when it opened.
    void setDamageReport(std::string report) { damage_ = std::move(report); }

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
    // Writes attempted (a batch counts once), failed ones included.
    [[nodiscard]] std::size_t writeCount() const { return writes_; }
    // The keys of each batch attempted, oldest first.
    [[nodiscard]] const std::vector<std::vector<std::string>>& batches() const { return batches_; }

private:
    [[nodiscard]] bool refuses(std::string_view key) const;

    std::map<std::string, std::string, std::less<>> values_;
    bool failWrites_ = false;
    std::function<bool(std::string_view)> failWhich_;
    std::string failWhy_;
    std::size_t writes_ = 0;
    std::vector<std::vector<std::string>> batches_;
    std::function<bool(std::string_view)> failReadWhich_;
    std::string failReadWhy_;
    std::string damage_;
};

} // namespace wrenfold::test
