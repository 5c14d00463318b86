#pragma once

#include "core/EntryState.h"
#include "sync/store/BootstrapRecord.h"
#include "sync/store/OutboxItem.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfold {

// The two storage items of one session (service address and user).
struct StoreKeys {
    std::string queue;
    std::string cache;
};

// "wrenfold:" followed by the storage key; without one the base URL; without that "same-origin".
[[nodiscard]] StoreKeys storeKeys(std::string_view storageKey, std::string_view baseUrl);

// The outbox as stored: an array of the items, oldest first.
[[nodiscard]] std::string queueText(const std::deque<OutboxItem>& queue);

struct StoredQueue {
    std::deque<OutboxItem> items; // every element that reads, in order
    std::size_t unreadable = 0;   // elements left out because they do not
};
// Null when the text is not such an array. A malformed element costs only itself.
[[nodiscard]] std::optional<StoredQueue> parseQueue(std::string_view text);

struct CachedWorkspace {
    BootstrapPtr bootstrap;
    EntryState confirmed;
    std::size_t unreadable = 0; // entries left out because they do not read
};

// {"bootstrap": the record as the service sent it, or null, "confirmed": {id: entry, ...}}.
[[nodiscard]] std::string cacheText(const BootstrapRecord* bootstrap, const EntryState& confirmed);
// Null when the text is not such an object. A missing `confirmed` reads as no entries; an entry
// that cannot be read is left out, since the service's copy replaces it on the next load.
[[nodiscard]] std::optional<CachedWorkspace> parseCache(std::string_view text);

} // namespace wrenfold
