#include "ui/entry/EntryRowView.h"

namespace wrenfold {

EntryDisplay entryDisplay(const TimeEntry& entry, const std::vector<PickerOption>& options) {
    const auto found = findPickerOption(options, {entry.projectId, entry.taskId, entry.billable}, false);
    if (!found) return {};
    const auto& option = options[*found];
    return {option.projectName, option.taskName, option.color};
}

EntryRowView entryRowView(const TimeEntry& entry, const std::vector<PickerOption>& options, const std::string& today,
                          std::int64_t nowMs, DurationFormat format) {
    return {entry.id,
            entryDisplay(entry, options),
            entry.notes,
            entry.billable,
            lockLabel(entry),
            isRunning(entry),
            formatDuration(elapsedSeconds(entry, nowMs), format),
            entryRowActions(entry, today)};
}

} // namespace wrenfold
