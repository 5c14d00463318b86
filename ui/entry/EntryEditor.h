#pragma once

#include "core/TimeEntry.h"
#include "ui/entry/EntryDispatcher.h"
#include "ui/entry/PickerOption.h"

#include <nlohmann/json.hpp>

#include <string>

namespace wrenfold {

// The inline editor of one entry: its fields start from the entry, and Save sends only what
// the user changed since it opened, so values that another device changed meanwhile and the
// user left alone are never written back.
class EntryEditor {
public:
    enum class Outcome { KeptOpen, Closed };

    // `durationText` is the entry's duration as the row showed it when the editor opened.
    EntryEditor(const TimeEntry& entry, std::string durationText);

    [[nodiscard]] const std::string& entryId() const { return entryId_; }
    [[nodiscard]] const PickerValue& value() const { return value_; }
    [[nodiscard]] const std::string& date() const { return date_; }
    [[nodiscard]] const std::string& durationText() const { return durationText_; }
    [[nodiscard]] const std::string& notes() const { return notes_; }
    [[nodiscard]] const std::string& error() const { return error_; }

    void choose(const PickerValue& value) { value_ = value; }
    // The date as typed; an incomplete one counts as no date given.
    void setDate(std::string date) { date_ = std::move(date); }
    void setDurationText(std::string text) { durationText_ = std::move(text); }
    void setNotes(std::string notes) { notes_ = std::move(notes); }

    // "The timer keeps running on the new date." applies while this is true: only for a
    // complete date other than the entry's.
    [[nodiscard]] bool movesRunningTimer(const TimeEntry& current) const;

    // The fields the user changed that still differ from the entry as it is now; an
    // unreadable duration sets the error and gives none.
    [[nodiscard]] std::optional<nlohmann::json> patch(const TimeEntry& current);
    // Sends an `edit` of what changed (nothing to send just closes); a refusal keeps it open.
    // The edit is made against the version the user saw when the editor opened, so a change
    // from another device in the meantime is refused rather than silently overwritten; after
    // that refusal, saving again applies the user's changes over the newer entry. A locked
    // entry is sent at its current version, so that the store names the lock.
    Outcome save(EntryDispatcher& store);
    Outcome remove(EntryDispatcher& store);

private:
    [[nodiscard]] std::int64_t versionFor(const TimeEntry& current) const;
    Outcome settle(const DispatchAnswer& answer, const TimeEntry& current);

    std::string entryId_;
    std::int64_t baseVersion_;
    PickerValue openedValue_;
    std::string openedDate_;
    std::string openedNotes_;
    PickerValue value_;
    std::string date_;
    std::string openedDurationText_;
    std::string durationText_;
    std::string notes_;
    std::string error_;
};

} // namespace wrenfold
