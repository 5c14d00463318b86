#include "ui/entry/EntryEditor.h"

#include "core/Duration.h"
#include "ui/entry/EntryCommands.h"
#include "ui/entry/TextFold.h"

namespace wrenfold {

EntryEditor::EntryEditor(const TimeEntry& entry, std::string durationText)
    : entryId_(entry.id),
      baseVersion_(entry.version),
      value_{entry.projectId, entry.taskId, entry.billable},
      date_(entry.spentDate),
      openedDurationText_(trimmed(durationText)),
      durationText_(std::move(durationText)),
      notes_(entry.notes) {}

bool EntryEditor::movesRunningTimer(const TimeEntry& current) const {
    return isRunning(current) && date_ != current.spentDate;
}

std::optional<nlohmann::json> EntryEditor::patch(const TimeEntry& current) {
    auto patch = nlohmann::json::object();
    if (value_.projectId != current.projectId || value_.taskId != current.taskId) {
        patch["projectId"] = value_.projectId;
        patch["taskId"] = value_.taskId;
    }
    if (notes_ != current.notes) patch["notes"] = notes_;
    if (date_ != current.spentDate) patch["spentDate"] = date_;
    if (const auto typed = trimmed(durationText_); typed != openedDurationText_) {
        const auto seconds = parseDuration(typed);
        if (!seconds) {
            error_ = "Use a duration like 1:30, 1.5 or 90m";
            return std::nullopt;
        }
        patch["durationSeconds"] = *seconds;
    }
    return patch;
}

EntryEditor::Outcome EntryEditor::settle(const DispatchAnswer& answer, const TimeEntry& current) {
    if (answer.ok) return Outcome::Closed;
    error_ = answer.message;
    baseVersion_ = current.version;
    return Outcome::KeptOpen;
}

EntryEditor::Outcome EntryEditor::save(EntryDispatcher& store) {
    const auto current = store.entry(entryId_);
    if (!current) {
        error_ = "Entry not found";
        return Outcome::KeptOpen;
    }
    const auto changes = patch(*current);
    if (!changes) return Outcome::KeptOpen;
    if (changes->empty()) return Outcome::Closed;
    return settle(store.dispatch(editCommand(entryId_, baseVersion_, *changes)), *current);
}

EntryEditor::Outcome EntryEditor::remove(EntryDispatcher& store) {
    const auto current = store.entry(entryId_);
    if (!current) {
        error_ = "Entry not found";
        return Outcome::KeptOpen;
    }
    return settle(store.dispatch(deleteCommand(entryId_, baseVersion_)), *current);
}

} // namespace wrenfold
