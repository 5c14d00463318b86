#pragma once

#include "core/Duration.h"
#include "ui/bridge/ShellApi.h"
#include "ui/day/DayNavigation.h"
#include "ui/day/DayStore.h"
#include "ui/day/IdlePrompt.h"
#include "ui/day/TimerReport.h"
#include "ui/entry/EntryEditorModel.h"
#include "ui/entry/EntryFormModel.h"
#include "ui/entry/EntryRowsModel.h"
#include "ui/entry/PickerChoices.h"
#include "ui/expense/ExpenseSectionModel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <string>

namespace wrenfold::ui {

// The day view: one calendar day, the running timer on top, the day's entries, day navigation
// and total in the footer, tray actions and the idle prompt. It reads the store on every
// change the store reports (new snapshots and minute ticks) and changes entries only through
// the store's commands.
class DayViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString shownDay READ shownDay NOTIFY changed)
    Q_PROPERTY(QString today READ today NOTIFY changed)
    Q_PROPERTY(QString dayLabel READ dayLabel NOTIFY changed)
    Q_PROPERTY(bool showsToday READ showsToday NOTIFY changed)
    Q_PROPERTY(QString dayTotal READ dayTotal NOTIFY changed)
    Q_PROPERTY(QString nothingTracked READ nothingTracked NOTIFY changed)
    Q_PROPERTY(bool timerRunning READ timerRunning NOTIFY changed)
    Q_PROPERTY(QString timerProject READ timerProject NOTIFY changed)
    Q_PROPERTY(QString timerTask READ timerTask NOTIFY changed)
    Q_PROPERTY(QString timerColor READ timerColor NOTIFY changed)
    Q_PROPERTY(QString timerNotes READ timerNotes NOTIFY changed)
    Q_PROPERTY(QString timerElapsed READ timerElapsed NOTIFY changed)
    Q_PROPERTY(QString timerOnDay READ timerOnDay NOTIFY changed)
    Q_PROPERTY(bool addTimeOpen READ addTimeOpen NOTIFY changed)
    Q_PROPERTY(QString addTimeLink READ addTimeLink NOTIFY changed)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(QObject* form READ form NOTIFY panelChanged)
    Q_PROPERTY(QObject* addForm READ addForm NOTIFY panelChanged)
    Q_PROPERTY(QObject* editor READ editor NOTIFY editorChanged)
    Q_PROPERTY(bool idlePromptVisible READ idlePromptVisible NOTIFY changed)
    Q_PROPERTY(QStringList idleTexts READ idleTexts NOTIFY changed)
    // The day's expenses and their editor; null when the store offers no expenses.
    Q_PROPERTY(QObject* expenses READ expenses CONSTANT)

public:
    DayViewModel(DayStore& store, ShellApi& shell, QObject* parent = nullptr);
    ~DayViewModel() override;

    // Reads the store again: its newest snapshot and its clock.
    void refresh();

    [[nodiscard]] QString shownDay() const { return qs(shownDay_); }
    [[nodiscard]] QString today() const { return qs(today_); }
    [[nodiscard]] QString dayLabel() const;
    [[nodiscard]] bool showsToday() const { return shownDay_ == today_; }
    [[nodiscard]] QString dayTotal() const { return qs(dayTotal_); }
    [[nodiscard]] QString nothingTracked() const { return qs(nothingTracked_); }
    [[nodiscard]] bool timerRunning() const { return running_.has_value(); }
    [[nodiscard]] QString timerProject() const { return qs(timerDisplay_.projectName); }
    [[nodiscard]] QString timerTask() const { return qs(timerDisplay_.taskName); }
    [[nodiscard]] QString timerColor() const { return qs(timerDisplay_.color); }
    [[nodiscard]] QString timerNotes() const { return running_ ? qs(running_->notes) : QString(); }
    [[nodiscard]] QString timerElapsed() const { return qs(timerElapsed_); }
    [[nodiscard]] QString timerOnDay() const { return qs(timerOnDay_); }
    [[nodiscard]] bool addTimeOpen() const { return addTimeOpen_; }
    [[nodiscard]] QString addTimeLink() const;
    [[nodiscard]] QObject* rows() { return &rows_; }
    [[nodiscard]] QObject* form() const { return form_; }
    [[nodiscard]] QObject* addForm() const { return addForm_; }
    [[nodiscard]] QObject* editor() const { return editor_; }
    [[nodiscard]] EntryFormModel* formModel() const { return form_; }
    [[nodiscard]] EntryFormModel* addFormModel() const { return addForm_; }
    [[nodiscard]] EntryEditorModel* editorModel() const { return editor_; }
    [[nodiscard]] QObject* expenses() const { return expenses_; }
    [[nodiscard]] ExpenseSectionModel* expenseSection() const { return expenses_; }
    [[nodiscard]] bool expenseEditorOpen() const { return expenses_ && expenses_->editor(); }
    [[nodiscard]] bool idlePromptVisible() const { return away_.has_value() && running_.has_value(); }
    // Title, message before the time, the time, message after, the three buttons, the footnote.
    [[nodiscard]] QStringList idleTexts() const;

    Q_INVOKABLE void previousDay() { stepDay(-1); }
    Q_INVOKABLE void nextDay() { stepDay(+1); }
    // A date picked in "Choose day" (YYYY-MM-DD); an emptied field is ignored.
    Q_INVOKABLE void chooseDay(const QString& day);
    Q_INVOKABLE void goToday();
    // The timer card's "On {day}" link.
    Q_INVOKABLE void showTimerDay();
    Q_INVOKABLE void stopTimer();
    Q_INVOKABLE void openAddTime();
    // Left (-1) and Right (+1) at window level; a key from a text field moves its caret instead.
    Q_INVOKABLE bool arrowKey(int days, bool fromTextField);
    // Closes the entry editor, else the add-time form; false when neither is open.
    Q_INVOKABLE bool escape();
    Q_INVOKABLE void toggleEditor(const QString& entryId);
    Q_INVOKABLE void startAgain(const QString& entryId);
    Q_INVOKABLE void stopEntry(const QString& entryId);
    Q_INVOKABLE void continueEntry(const QString& entryId);
    // The add-expense controls: the running entry's project and work item when it runs on the
    // shown day. The entry editor's expense button: that entry's.
    Q_INVOKABLE void addExpense();
    Q_INVOKABLE void addExpenseFor(const QString& entryId);
    Q_INVOKABLE void closeExpenseEditor();
    // 0: go back and stop; 1: go back and keep going; 2: continue anyway.
    Q_INVOKABLE void answerIdle(int choice);

    // Shell events. The view follows them itself; the main view hands over those that came
    // before this view existed.
    void trayAction(const std::string& action);
    void popoverShown();
    void idleReturned(const IdleReturn& away);
    // The keyboard goes to the notes field when no timer runs, so typing starts an entry.
    void focusForTyping();

Q_SIGNALS:
    void changed();
    void panelChanged();
    void editorChanged();
    void expenseEditorChanged();

private:
    static QString qs(const std::string& text) { return QString::fromStdString(text); }
    void readStore();
    void stepDay(int days);
    void afterDayChange();
    void closeEditor();
    void closeAddTime();
    void updatePanel();
    [[nodiscard]] bool guest() const;

    DayStore& store_;
    ShellApi& shell_;
    DayNavigation nav_;
    TimerReporter reporter_;
    EntryRowsModel rows_;
    QPointer<EntryFormModel> form_;
    QPointer<EntryFormModel> addForm_;
    QPointer<EntryEditorModel> editor_;
    bool addTimeOpen_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    std::optional<AwayTime> away_;

    std::string today_;
    std::string shownDay_;
    std::string rangeDay_;
    DurationFormat format_ = DurationFormat::HoursMinutes;
    PickerChoices choices_;
    std::optional<TimeEntry> running_;
    EntryDisplay timerDisplay_;
    std::string timerElapsed_;
    std::string timerOnDay_;
    std::string dayTotal_;
    std::string nothingTracked_;

    ExpenseSectionModel* expenses_ = nullptr;
    Subscription storeChanges_;
    Subscription trayActions_;
    Subscription popoverShown_;
    Subscription idleReturns_;
};

} // namespace wrenfold::ui
