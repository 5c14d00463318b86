#pragma once

#include "ui/entry/EntryEditor.h"
#include "ui/entry/ProjectPickerModel.h"

#include <QObject>
#include <QString>

namespace wrenfold::ui {

// The inline editor under one entry row.
class EntryEditorModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString entryId READ entryId CONSTANT)
    Q_PROPERTY(QObject* picker READ picker CONSTANT)
    Q_PROPERTY(QString date READ date WRITE setDate NOTIFY fieldsChanged)
    Q_PROPERTY(QString durationText READ durationText WRITE setDurationText NOTIFY fieldsChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY fieldsChanged)
    Q_PROPERTY(QString error READ error NOTIFY fieldsChanged)
    Q_PROPERTY(bool movesRunningTimer READ movesRunningTimer NOTIFY fieldsChanged)

public:
    EntryEditorModel(EntryDispatcher& store, const TimeEntry& entry, const QString& durationText,
                     QObject* parent = nullptr);

    void setChoices(std::vector<PickerOption> options, std::vector<double> scores);

    [[nodiscard]] QString entryId() const { return QString::fromStdString(editor_.entryId()); }
    [[nodiscard]] QObject* picker() { return &picker_; }
    [[nodiscard]] ProjectPickerModel& pickerModel() { return picker_; }
    [[nodiscard]] QString date() const { return QString::fromStdString(editor_.date()); }
    void setDate(const QString& date);
    [[nodiscard]] QString durationText() const { return QString::fromStdString(editor_.durationText()); }
    void setDurationText(const QString& text);
    [[nodiscard]] QString notes() const { return QString::fromStdString(editor_.notes()); }
    void setNotes(const QString& notes);
    [[nodiscard]] QString error() const { return QString::fromStdString(editor_.error()); }
    [[nodiscard]] bool movesRunningTimer() const;

    // "Save" or Enter in a field.
    Q_INVOKABLE void save();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void cancel() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void fieldsChanged();
    void closeRequested();

private:
    void settle(EntryEditor::Outcome outcome);

    EntryDispatcher& store_;
    EntryEditor editor_;
    ProjectPickerModel picker_{false};
};

} // namespace wrenfold::ui
