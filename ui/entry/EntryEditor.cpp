#include "ui/entry/EntryEditor.h"

#include "core/CalendarDay.h"
#include "core/Duration.h"
#include "ui/entry/EntryCommands.h"
#include "ui/entry/TextFold.h"

namespace wrenfold {

namespace {

// YYYY-MM-DD with every digit typed; the date field reads back partly typed text otherwise.
bool completeDate(const std::string& text) {
    if (text.size() != 10) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool separator = i == 4 || i == 7;
        if (separator ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
    }
    return true;
}

} // namespace

EntryEditor::EntryEditor(const TimeEntry& entry, std::string durationText)
    : entryId_(entry.id),
      baseVersion_(entry.version),
      openedValue_{entry.projectId, entry.taskId, entry.billable},
      openedDate_(entry.spentDate),
      openedNotes_(entry.notes),
      value_{entry.projectId, entry.taskId, entry.billable},
      date_(entry.spentDate),
      openedDurationText_(trimmed(durationText)),
      durationText_(std::move(durationText)),
      notes_(entry.notes) {}

bool EntryEditor::movesRunningTimer(const TimeEntry& current) const {
    return isRunning(current) && isValidDate(date_) && date_ != current.spentDate;
}

std::optional<nlohmann::json> EntryEditor::patch(const TimeEntry& current) {
    auto patch = nlohmann::json::object();
    const auto samePair = [](const PickerValue& value, const std::string& projectId, const std::string& taskId) {
        return value.projectId == projectId && value.taskId == taskId;
    };
    if (!samePair(value_, openedValue_.projectId, openedValue_.taskId) &&
        !samePair(value_, current.projectId, current.taskId)) {
        patch["projectId"] = value_.projectId;
        patch["taskId"] = value_.taskId;
    }
    if (notes_ != openedNotes_ && notes_ != current.notes) patch["notes"] = notes_;
    if (completeDate(date_) && date_ != openedDate_ && date_ != current.spentDate) patch["spentDate"] = date_;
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

std::int64_t EntryEditor::versionFor(const TimeEntry& current) const {
    return isEntryLocked(current) ? current.version : baseVersion_;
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
    return settle(store.dispatch(editCommand(entryId_, versionFor(*current), *changes)), *current);
}

EntryEditor::Outcome EntryEditor::remove(EntryDispatcher& store) {
    const auto current = store.entry(entryId_);
    if (!current) {
        error_ = "Entry not found";
        return Outcome::KeptOpen;
    }
    return settle(store.dispatch(deleteCommand(entryId_, versionFor(*current))), *current);
}

} // namespace wrenfold
