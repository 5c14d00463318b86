#include "ui/day/TrayActions.h"

#include "ui/entry/EntryCommands.h"

namespace wrenfold {

std::optional<nlohmann::json> continueLastEntryCommand(std::span<const TimeEntry> entries, EntryDispatcher& store) {
    const TimeEntry* last = nullptr;
    for (const auto& entry : entries) {
        if (isDeleted(entry)) continue;
        if (!last || entry.updatedAt > last->updatedAt) last = &entry;
    }
    if (!last) return std::nullopt;
    if (isEntryLocked(*last)) return startAgainCommand(store.newId(), *last);
    return restartCommand(last->id);
}

std::optional<nlohmann::json> trayActionCommand(std::string_view action, std::span<const TimeEntry> entries,
                                                const TimeEntry* running, bool guest, EntryDispatcher& store) {
    if (guest) return std::nullopt;
    const bool stop = action == "stop";
    const bool resume = action == "continue";
    if (!stop && !resume && action != "toggle") return std::nullopt;
    if (running) return resume ? std::nullopt : std::optional(stopCommand(running->id));
    return stop ? std::nullopt : continueLastEntryCommand(entries, store);
}

} // namespace wrenfold
