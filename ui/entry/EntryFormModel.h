#pragma once

#include "ui/entry/EntryForm.h"
#include "ui/entry/ProjectPickerModel.h"

#include <QObject>
#include <QString>

#include <utility>

namespace wrenfold::ui {

// The entry form of the day view's top panel: start a timer, or add time with a duration.
class EntryFormModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* picker READ picker CONSTANT)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY textsChanged)
    Q_PROPERTY(QString durationText READ durationText WRITE setDurationText NOTIFY textsChanged)
    Q_PROPERTY(bool addMode READ addMode NOTIFY textsChanged)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY textsChanged)
    Q_PROPERTY(QString submitIcon READ submitIcon NOTIFY textsChanged)
    Q_PROPERTY(bool addOnly READ addOnly CONSTANT)
    Q_PROPERTY(bool showsHintLine READ showsHintLine NOTIFY textsChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY textsChanged)
    Q_PROPERTY(QString error READ error NOTIFY textsChanged)

public:
    EntryFormModel(EntryDispatcher& store, std::string day, std::string today, bool addOnly, QObject* parent = nullptr);

    void setChoices(std::vector<PickerOption> options, std::vector<double> scores);
    void setDay(std::string day, std::string today);

    [[nodiscard]] QObject* picker() { return &picker_; }
    [[nodiscard]] ProjectPickerModel& pickerModel() { return picker_; }
    [[nodiscard]] QString notes() const { return QString::fromStdString(form_.notes()); }
    void setNotes(const QString& notes);
    [[nodiscard]] QString durationText() const { return QString::fromStdString(form_.durationText()); }
    void setDurationText(const QString& text);
    [[nodiscard]] bool addMode() const { return form_.mode() == EntryForm::Mode::Add; }
    [[nodiscard]] QString submitLabel() const;
    [[nodiscard]] QString submitIcon() const;
    [[nodiscard]] bool addOnly() const { return form_.addOnly(); }
    [[nodiscard]] bool showsHintLine() const { return form_.showsHintLine(); }
    [[nodiscard]] QString hint() const { return QString::fromStdString(form_.hint()); }
    [[nodiscard]] QString error() const { return QString::fromStdString(form_.error()); }

    // The button or Enter in a field.
    Q_INVOKABLE void submit();
    // "Cancel" of the add-only form.
    Q_INVOKABLE void cancel() { Q_EMIT done(); }

    // Asks for the keyboard in the notes field; a form whose screen is not built yet takes
    // it when it appears.
    void requestNotesFocus() {
        notesFocusPending_ = true;
        Q_EMIT focusNotesRequested();
    }
    // True once per request.
    Q_INVOKABLE bool takeNotesFocus() { return std::exchange(notesFocusPending_, false); }

Q_SIGNALS:
    void textsChanged();
    // An accepted submit or Cancel: the day view closes an add-only form.
    void done();
    // The day view asks for the keyboard in the notes field (the popover was shown).
    void focusNotesRequested();

private:
    EntryDispatcher& store_;
    EntryForm form_;
    ProjectPickerModel picker_{false};
    bool notesFocusPending_ = false;
};

} // namespace wrenfold::ui
