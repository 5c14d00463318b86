#pragma once

#include "core/EntryState.h"
#include "core/TimeEntry.h"
#include "sync/store/BootstrapRecord.h"
#include "sync/store/Notice.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace wrenfold {

struct StoreStatus {
    bool online = true;
    bool streamConnected = false;
    std::size_t pending = 0; // commands waiting in the outbox

    bool operator==(const StoreStatus&) const = default;
};

// What every screen reads: immutable, and the same object until the store next changes.
struct StoreSnapshot {
    bool ready = false;     // a workspace record is present, from the service or the cache
    bool authError = false; // the service no longer accepts the session
    BootstrapPtr bootstrap; // null while there is none
    // The confirmed entries with every queued command applied, soft-deleted ones included.
    std::shared_ptr<const EntryState> entries;
    std::optional<TimeEntry> running;
    StoreStatus status;
    std::vector<Notice> notices;
};

using SnapshotPtr = std::shared_ptr<const StoreSnapshot>;

} // namespace wrenfold
