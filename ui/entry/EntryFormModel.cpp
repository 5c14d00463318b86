#include "ui/entry/EntryFormModel.h"

namespace wrenfold::ui {

EntryFormModel::EntryFormModel(EntryDispatcher& store, std::string day, std::string today, bool addOnly,
                               QObject* parent)
    : QObject(parent),
      store_(store),
      form_(std::move(day), std::move(today), addOnly) {
    picker_.setParent(this);
    picker_.setOnChosen([this](const PickerValue& value) { form_.choose(value); });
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
    Q_EMIT textsChanged();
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
    Q_EMIT textsChanged();
    if (outcome == EntryForm::Outcome::Accepted) Q_EMIT done();
}

} // namespace wrenfold::ui
