#pragma once

#include "core/EntryState.h"
#include "core/TimeEntry.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

// Entry-list helpers shared by the store's loading, sending and stream units.
namespace wrenfold::store_entries {

// Every entry of a list the service sent, or null when one of them cannot be read: a malformed
// answer changes nothing.
std::optional<std::vector<TimeEntry>> readEntries(const nlohmann::json& list);

std::optional<TimeEntry> runningCopy(const EntryState& state);

// Removes the entries that `drop` picks, keeping the order of the rest; true when any went.
template <typename Predicate> bool eraseWhere(EntryState& state, Predicate drop) {
    EntryState kept;
    bool dropped = false;
    for (const auto& entry : state.entries()) {
        if (drop(entry)) {
            dropped = true;
        } else {
            kept.put(state.share(entry.id));
        }
    }
    if (dropped) state = std::move(kept);
    return dropped;
}

} // namespace wrenfold::store_entries
