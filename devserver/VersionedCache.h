#pragma once

#include "devserver/Sqlite.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace wrenfold::devserver {

// Values read from the database, each kept for as long as nothing in it was written since, so
// that requests asking again take no database lock. At `maxKept` values it starts afresh.
template <typename T> class VersionedCache {
public:
    explicit VersionedCache(std::size_t maxKept) : maxKept_(maxKept) {}

    [[nodiscard]] std::optional<T> find(const std::string& key, const Database::Version& version) {
        const std::lock_guard lock(mutex_);
        const auto it = kept_.find(key);
        if (it == kept_.end() || !(it->second.version == version)) return std::nullopt;
        return it->second.value;
    }
    void keep(const std::string& key, const Database::Version& version, T value) {
        const std::lock_guard lock(mutex_);
        if (kept_.size() >= maxKept_) kept_.clear();
        kept_[key] = Kept{version, std::move(value)};
    }

private:
    struct Kept {
        Database::Version version; // names the database too, so one process's servers never mix
        T value;
    };
    const std::size_t maxKept_;
    std::mutex mutex_;
    std::unordered_map<std::string, Kept> kept_;
};

} // namespace wrenfold::devserver
