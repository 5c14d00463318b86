#include "ui/entry/EntryRowActions.h"

namespace wrenfold {

EntryRowActions entryRowActions(const TimeEntry& entry, const std::string& today) {
    const bool locked = isEntryLocked(entry);
    const bool running = isRunning(entry);
    const bool isToday = entry.spentDate == today;
    EntryRowActions actions;
    actions.opensEditor = !locked;
    actions.startAgainToday = !isToday && !running;
    if (!locked && (isToday || running)) {
        actions.timer = running ? EntryRowActions::Timer::Stop : EntryRowActions::Timer::Continue;
    }
    return actions;
}

std::string lockLabel(const TimeEntry& entry) {
    if (!entry.lockedReason) return {};
    const auto& reason = *entry.lockedReason;
    if (reason == "invoiced") return "Invoiced";
    if (reason == "approved") return "Approved";
    if (reason == "submitted") return "Submitted";
    return "Locked";
}

} // namespace wrenfold
