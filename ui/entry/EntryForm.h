#pragma once

#include "ui/entry/EntryDispatcher.h"
#include "ui/entry/PickerOption.h"

#include <optional>
#include <string>
#include <vector>

namespace wrenfold {

// The rules of the entry form: start a timer, or add finished time when a duration is typed.
// The form works on one day; `addOnly` is the form under a running timer.
class EntryForm {
public:
    enum class Mode { Start, Add };
    enum class Outcome { Refused, Accepted };

    EntryForm(std::string day, std::string today, bool addOnly);

    // The trackable options and their scores; the default follows them until the user chooses.
    void setChoices(std::vector<PickerOption> options, std::vector<double> scores);
    void setDay(std::string day, std::string today);
    void choose(const PickerValue& value) { chosen_ = value; }
    void setNotes(std::string notes) { notes_ = std::move(notes); }
    void setDurationText(std::string text) { durationText_ = std::move(text); }
    // The linked work item's id, sent as `workItemId`; none unlinks.
    void setWorkItemId(std::optional<std::string> id) { workItemId_ = std::move(id); }

    [[nodiscard]] const std::string& notes() const { return notes_; }
    [[nodiscard]] const std::string& durationText() const { return durationText_; }
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] const std::optional<std::string>& workItemId() const { return workItemId_; }
    [[nodiscard]] bool addOnly() const { return addOnly_; }
    [[nodiscard]] Mode mode() const;
    // The chosen value, else the default; none when there is nothing to track.
    [[nodiscard]] std::optional<PickerValue> value() const;
    // The hint line is shown for another day than today and in add-only mode (for its Cancel).
    [[nodiscard]] bool showsHintLine() const { return day_ != today_ || addOnly_; }
    // "Adds the time to …" or "The timer counts toward …" for another day; empty for today.
    [[nodiscard]] std::string hint() const;

    // Sends `create` or `start`; a refusal or invalid input leaves its message in error().
    // An accepted command clears the texts, the linked work item and the error; the chosen value
    // stays.
    Outcome submit(EntryDispatcher& store);

private:
    std::string day_;
    std::string today_;
    bool addOnly_;
    std::vector<PickerOption> options_;
    std::vector<double> scores_;
    std::optional<PickerValue> chosen_;
    std::string notes_;
    std::string durationText_;
    std::optional<std::string> workItemId_;
    std::string error_;
};

} // namespace wrenfold
