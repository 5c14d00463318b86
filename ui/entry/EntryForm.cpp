#include "ui/entry/EntryForm.h"

#include "core/Duration.h"
#include "ui/entry/DayPhrase.h"
#include "ui/entry/EntryCommands.h"
#include "ui/entry/PickerList.h"
#include "ui/entry/TextFold.h"

namespace wrenfold {

EntryForm::EntryForm(std::string day, std::string today, bool addOnly)
    : day_(std::move(day)),
      today_(std::move(today)),
      addOnly_(addOnly) {}

void EntryForm::setChoices(std::vector<PickerOption> options, std::vector<double> scores) {
    options_ = std::move(options);
    scores_ = std::move(scores);
}

void EntryForm::setDay(std::string day, std::string today) {
    day_ = std::move(day);
    today_ = std::move(today);
}

EntryForm::Mode EntryForm::mode() const {
    return addOnly_ || !trimmed(durationText_).empty() ? Mode::Add : Mode::Start;
}

std::optional<PickerValue> EntryForm::value() const {
    if (chosen_) return chosen_;
    if (const auto best = defaultPickerOption(scores_); best && *best < options_.size()) {
        return options_[*best].value();
    }
    return std::nullopt;
}

std::string EntryForm::hint() const {
    if (day_ == today_) return {};
    const auto phrase = dayPhrase(day_, today_);
    return mode() == Mode::Add ? "Adds the time to " + phrase + "." : "The timer counts toward " + phrase + ".";
}

EntryForm::Outcome EntryForm::submit(EntryDispatcher& store) {
    const auto chosen = value();
    if (!chosen) {
        error_ = "Create a project on the web first.";
        return Outcome::Refused;
    }
    const auto notes = trimmed(notes_);
    nlohmann::json command;
    if (mode() == Mode::Add) {
        const auto seconds = parseDuration(durationText_);
        if (!seconds || *seconds == 0) {
            error_ = "Enter a duration like 1:30, 1.5 or 90m";
            return Outcome::Refused;
        }
        command = createCommand(store.newId(), *chosen, workItemId_, notes, day_, *seconds);
    } else {
        const auto spentDate = day_ != today_ ? std::optional<std::string>(day_) : std::nullopt;
        command = startCommand(store.newId(), *chosen, workItemId_, notes, spentDate);
    }
    if (const auto answer = store.dispatch(command); !answer.ok) {
        error_ = answer.message;
        return Outcome::Refused;
    }
    notes_.clear();
    durationText_.clear();
    workItemId_.reset();
    error_.clear();
    return Outcome::Accepted;
}

} // namespace wrenfold
