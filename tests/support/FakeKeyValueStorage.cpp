/*
 * Keeps values in an ordered map and lets a test inject failures, with separate switches for reads
 * and writes. A write of any kind is counted first, then its keys are put to refuses(), and the
 * map changes only when no key is refused.
 */
#include "tests/support/FakeKeyValueStorage.h"

namespace wrenfold::test {

StorageRead FakeKeyValueStorage::read(std::string_view key) {
    if (failReadWhich_ && failReadWhich_(key)) return {std::nullopt, failReadWhy_};
    auto found = values_.find(key);
    // A missing key is no failure: the result is empty and carries no reason.
    if (found == values_.end()) return {};
    return {found->second, {}};
}

bool FakeKeyValueStorage::refuses(std::string_view key) const { return failWrites_ || (failWhich_ && failWhich_(key)); }

StorageWrite FakeKeyValueStorage::set(std::string_view key, std::string_view value) {
    ++writes_;
    if (refuses(key)) return StorageWrite::failure(failWhy_);
    values_.insert_or_assign(std::string(key), std::string(value));
    return StorageWrite::success();
}

StorageWrite FakeKeyValueStorage::remove(std::string_view key) {
    ++writes_;
    if (refuses(key)) return StorageWrite::failure(failWhy_);
    auto found = values_.find(key);
    if (found != values_.end()) values_.erase(found);
    return StorageWrite::success();
}

StorageWrite FakeKeyValueStorage::writeBatch(const std::vector<StorageChange>& changes) {
    ++writes_;
    std::vector<std::string> keys;
    for (const auto& change : changes) keys.push_back(change.key);
    batches_.push_back(keys);
    // Checks all keys before the first change: with keys a and b and only b refused, a stays
    // unwritten too.
    for (const auto& key : keys) {
        if (refuses(key)) return StorageWrite::failure(failWhy_);
    }
    // Applied in order, so the later change wins when a key appears twice.
    for (const auto& change : changes) {
        if (change.value) {
            values_.insert_or_assign(change.key, *change.value);
        } else if (auto found = values_.find(change.key); found != values_.end()) {
            values_.erase(found);
        }
    }
    return StorageWrite::success();
}

} // namespace wrenfold::test
