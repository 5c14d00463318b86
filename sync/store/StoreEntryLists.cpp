#include "sync/store/StoreEntryLists.h"

namespace wrenfold::store_entries {

std::optional<std::vector<TimeEntry>> readEntries(const nlohmann::json& list) {
    std::vector<TimeEntry> entries;
    if (list.is_null()) return entries;
    if (!list.is_array()) return std::nullopt;
    entries.reserve(list.size());
    for (const auto& value : list) {
        auto entry = timeEntryFromJson(value);
        if (!entry.ok()) return std::nullopt;
        entries.push_back(std::move(entry).value());
    }
    return entries;
}

std::optional<TimeEntry> runningCopy(const EntryState& state) {
    const TimeEntry* running = runningEntry(state);
    return running ? std::optional<TimeEntry>(*running) : std::nullopt;
}

} // namespace wrenfold::store_entries
