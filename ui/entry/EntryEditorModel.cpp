#include "ui/entry/EntryEditorModel.h"

namespace wrenfold::ui {

EntryEditorModel::EntryEditorModel(EntryDispatcher& store, const TimeEntry& entry, const QString& durationText,
                                   QObject* parent)
    : QObject(parent),
      store_(store),
      editor_(entry, durationText.toStdString()) {
    picker_.setParent(this);
    picker_.setOnChosen([this](const PickerValue& value) {
        editor_.choose(value);
        Q_EMIT fieldsChanged();
    });
}

void EntryEditorModel::setChoices(std::vector<PickerOption> options, std::vector<double> scores) {
    picker_.setOptions(std::move(options), std::move(scores));
    picker_.setValue(editor_.value());
}

void EntryEditorModel::setDate(const QString& date) {
    if (date == this->date()) return;
    editor_.setDate(date.toStdString());
    Q_EMIT fieldsChanged();
}

void EntryEditorModel::setDurationText(const QString& text) {
    if (text == durationText()) return;
    editor_.setDurationText(text.toStdString());
    Q_EMIT fieldsChanged();
}

void EntryEditorModel::setNotes(const QString& notes) {
    if (notes == this->notes()) return;
    editor_.setNotes(notes.toStdString());
    Q_EMIT fieldsChanged();
}

bool EntryEditorModel::movesRunningTimer() const {
    const auto current = store_.entry(editor_.entryId());
    return current && editor_.movesRunningTimer(*current);
}

void EntryEditorModel::settle(EntryEditor::Outcome outcome) {
    Q_EMIT fieldsChanged();
    if (outcome == EntryEditor::Outcome::Closed) Q_EMIT closeRequested();
}

void EntryEditorModel::save() { settle(editor_.save(store_)); }

void EntryEditorModel::remove() { settle(editor_.remove(store_)); }

} // namespace wrenfold::ui
