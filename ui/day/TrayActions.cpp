/*
 * Maps tray actions to store commands without dispatching them: a running timer can be stopped,
 * and otherwise the last updated entry can be continued.
 */
#include "ui/day/TrayActions.h"

#include "ui/entry/EntryCommands.h"

namespace wrenfold {

std::optional<nlohmann::json> continueLastEntryCommand(const EntryState& entries, EntryDispatcher& store) {
    const TimeEntry* last = nullptr;
    for (const auto& entry : entries.entries()) {
        if (isDeleted(entry)) continue;
        // Strictly later, so the first of several equal times wins.
        if (!last || entry.updatedAt > last->updatedAt) last = &entry;
    }
    if (!last) return std::nullopt;
    if (isEntryLocked(*last)) return startAgainCommand(store.newId(), *last);
    return restartCommand(last->id);
}

std::optional<nlohmann::json> trayActionCommand(std::string_view action, const EntryState& entries, bool guest,
                                                EntryDispatcher& store) {
    if (guest) return std::nullopt;
    const bool stop = action == "stop";
    const bool resume = action == "continue";
    if (!stop && !resume && action != "toggle") return std::nullopt;
    // "toggle" passes both checks: it stops a running timer and continues the last entry when none
    // runs.
    if (const auto* running = runningEntry(entries))
        return resume ? std::nullopt : std::optional(stopCommand(running->id));
    return stop ? std::nullopt : continueLastEntryCommand(entries, store);
}

} // namespace wrenfold
