#include "tests/support/FakeKeyValueStorage.h"

namespace wrenfold::test {

std::optional<std::string> FakeKeyValueStorage::get(std::string_view key) {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

bool FakeKeyValueStorage::refuses(std::string_view key) const {
    return failWrites_ || (failWhich_ && failWhich_(key));
}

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

} // namespace wrenfold::test
