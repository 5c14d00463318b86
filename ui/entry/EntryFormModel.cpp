#include "ui/entry/EntryFormModel.h"

#include "ui/workitems/ProjectSwitch.h"

namespace wrenfold::ui {

EntryFormModel::EntryFormModel(EntryDispatcher& store, std::string day, std::string today, bool addOnly,
                               QObject* parent)
    : QObject(parent),
      store_(store),
      form_(std::move(day), std::move(today), addOnly) {
    picker_.setParent(this);
    picker_.setOnChosen([this](const PickerValue& value) { form_.choose(value); });
    suggestions_.setParent(this);
    suggestions_.setOnPicked([this](const WorkItem& item) { link(item); });
    connect(&suggestions_, &WorkItemSuggestionsModel::countChanged, this, &EntryFormModel::updateSuggestionsShown);
}

void EntryFormModel::attachWorkItems(WorkItemSource& source, std::function<const nlohmann::json&()> bootstrap) {
    bootstrap_ = std::move(bootstrap);
    suggestions_.setSource(&source);
}

void EntryFormModel::setChoices(std::vector<PickerOption> options, std::vector<double> scores) {
    form_.setChoices(options, scores);
    picker_.setOptions(std::move(options), std::move(scores));
    picker_.setValue(form_.value());
}

void EntryFormModel::setDay(std::string day, std::string today) {
    form_.setDay(std::move(day), std::move(today));
    Q_EMIT textsChanged();
}

void EntryFormModel::setNotes(const QString& notes) {
    if (notes == this->notes()) return;
    form_.setNotes(notes.toStdString());
    suggestions_.setQuery(form_.notes());
    Q_EMIT textsChanged();
    updateSuggestionsShown();
}

void EntryFormModel::setDurationText(const QString& text) {
    if (text == durationText()) return;
    form_.setDurationText(text.toStdString());
    Q_EMIT textsChanged();
}

QString EntryFormModel::submitLabel() const { return addMode() ? QStringLiteral(" Add") : QStringLiteral(" Start"); }

QString EntryFormModel::submitIcon() const { return addMode() ? QStringLiteral("plus") : QStringLiteral("play"); }

void EntryFormModel::submit() {
    const auto outcome = form_.submit(store_);
    if (outcome == EntryForm::Outcome::Accepted) {
        suggestions_.setQuery(form_.notes());
        setLinked(std::nullopt);
    }
    Q_EMIT textsChanged();
    updateSuggestionsShown();
    if (outcome == EntryForm::Outcome::Accepted) Q_EMIT done();
}

void EntryFormModel::setNotesFocused(bool focused) {
    if (focused == notesFocused_) return;
    notesFocused_ = focused;
    Q_EMIT notesFocusedChanged();
    updateSuggestionsShown();
}

QString EntryFormModel::notesPlaceholder() const {
    return linked_ ? QStringLiteral("Add a note") : QStringLiteral("What are you working on?");
}

bool EntryFormModel::notesKey(int key) { return suggestionsShown() && suggestions_.pressKey(key); }

void EntryFormModel::unlink() { setLinked(std::nullopt); }

void EntryFormModel::link(const WorkItem& item) {
    setLinked(LinkedWorkItem::of(item));
    form_.setNotes(item.title);
    suggestions_.setQuery(item.title);
    if (bootstrap_) {
        if (const auto moved = projectSwitchFor(item, bootstrap_(), form_.value())) {
            form_.choose(*moved);
            picker_.setValue(moved);
        }
    }
    Q_EMIT textsChanged();
    updateSuggestionsShown();
}

void EntryFormModel::setLinked(std::optional<LinkedWorkItem> linked) {
    if (linked == linked_) return;
    linked_ = std::move(linked);
    form_.setWorkItemId(linked_ ? std::optional<std::string>(linked_->id) : std::nullopt);
    Q_EMIT linkChanged();
    updateSuggestionsShown();
}

void EntryFormModel::updateSuggestionsShown() {
    if (suggestionsShown() == suggestionsShown_) return;
    suggestionsShown_ = suggestionsShown();
    Q_EMIT suggestionsShownChanged();
}

} // namespace wrenfold::ui
