/*
 * Turns store snapshots into the values, rows and child models of the day screen, and turns
 * clicks, keys and shell events into store commands. Store changes, expense changes and day
 * navigation lead to refresh(), which repeats readStore() until no nested request is left and then
 * emits changed(). readStore() works in order of dependence: today first, then the shown day, the
 * timer, the rows, the form panel and last the range to load. Timer commands leave the cached
 * values alone; those change when the store is next read.
 */
#include "ui/day/DayViewModel.h"

#include "core/DayLabels.h"
#include "ui/day/TrayActions.h"
#include "ui/entry/DayPhrase.h"
#include "ui/entry/EntryCommands.h"

#include <algorithm>

namespace wrenfold::ui {

namespace {

// A missing object, a missing member and a value that is not a string all give an empty string, so
// callers can compare the result directly and nothing throws on an incomplete record.
std::string textAt(const nlohmann::json& record, const char* object, const char* member) {
    if (!record.is_object()) return {};
    const auto it = record.find(object);
    if (it == record.end() || !it->is_object()) return {};
    const auto value = it->find(member);
    return value != it->end() && value->is_string() ? value->get<std::string>() : std::string{};
}

// A new expense on what this entry tracks.
ExpenseDefaults expenseDefaultsOf(const TimeEntry& entry, std::string day) {
    return {entry.projectId.empty() ? std::nullopt : std::optional(entry.projectId), entry.workItemId, std::move(day)};
}

} // namespace

DayViewModel::DayViewModel(DayStore& store, ShellApi& shell, QObject* parent)
    : QObject(parent),
      store_(store),
      shell_(shell),
      reporter_([&shell](const std::optional<RunningTimer>& timer) { shell.reportTimer(timer); }) {
    // rows_ is a member, so its destructor runs before the QObject base deletes children and takes
    // it off the child list; the parent does not delete it a second time.
    rows_.setParent(this);
    if (auto* services = store_.expenses()) {
        expenses_ = new ExpenseSectionModel(
            *services, shell_,
            [this] {
                // Built from the store at each call, and with a different last argument than
                // choices_ gets in readStore(), so the cached choices can't stand in here.
                auto choices = pickerChoices(store_.bootstrap(), store_.entries(), true);
                return ExpenseWorkspace{store_.bootstrap(), std::move(choices.options), std::move(choices.scores)};
            },
            this);
        // A full refresh, because the "nothing tracked" text depends on whether the expense
        // section shows anything.
        connect(expenses_, &ExpenseSectionModel::changed, this, &DayViewModel::refresh);
        connect(expenses_, &ExpenseSectionModel::editorChanged, this, &DayViewModel::expenseEditorChanged);
    }
    // The callbacks capture this. Their handles are declared last in the class and so destroyed
    // first, while the state the callbacks use still exists.
    storeChanges_ = store_.subscribe([this] { refresh(); });
    trayActions_ = shell_.onTrayAction([this](const std::string& action) { trayAction(action); });
    popoverShown_ = shell_.onPopoverShown([this] { popoverShown(); });
    idleReturns_ = shell_.onIdleReturn([this](const IdleReturn& away) { idleReturned(away); });
    refresh();
}

DayViewModel::~DayViewModel() = default;

bool DayViewModel::guest() const { return textAt(store_.bootstrap(), "workspace", "role") == "guest"; }

void DayViewModel::refresh() {
    // The store may publish from inside a call made here (setRange): read it again afterwards.
    if (refreshing_) {
        // A nested call only leaves a mark for the loop below, so readStore() never runs inside
        // itself.
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        // Cleared before the read: a request made during readStore() must survive until the loop
        // condition looks at it.
        refreshAgain_ = false;
        readStore();
    } while (refreshAgain_);
    // Lowered before the signal, so a slot that calls refresh() gets a pass of its own instead of
    // a mark that no loop would read.
    refreshing_ = false;
    Q_EMIT changed();
}

void DayViewModel::readStore() {
    // These references, and the entry pointers taken below, lead into the store's current
    // snapshot. Whatever may publish a new one has to stay after their last use.
    const auto& bootstrap = store_.bootstrap();
    const auto& entries = store_.entries();
    const auto now = store_.now();
    today_ = store_.today();
    format_ = durationFormatFromName(textAt(bootstrap, "workspace", "timeFormat"));
    choices_ = pickerChoices(bootstrap, entries, false);
    shownDay_ = nav_.shownDay(today_);

    const auto* running = runningEntry(entries);
    // A copy, because the property getters read it long after this snapshot may be gone.
    running_ = running ? std::optional<TimeEntry>(*running) : std::nullopt;
    timerDisplay_ = running ? entryDisplay(*running, choices_.options) : EntryDisplay{};
    timerElapsed_ = running ? formatDuration(elapsedSeconds(*running, now), format_) : std::string{};
    timerOnDay_ = running && running->spentDate != today_ ? "On " + wrenfold::dayLabel(running->spentDate, today_)
                                                          : std::string{};
    // Handed over on each pass; the reporter drops a record equal to the last one.
    reporter_.update(runningTimerRecord(running, today_, store_.clockOffsetMs(), format_ == DurationFormat::Decimal));

    // The entry under edit keeps its row, and the user's typing, when another device locks it
    // or moves it to another day; only its deletion closes the editor.
    const std::string editedId = editor_ ? editor_->entryId().toStdString() : std::string{};
    std::vector<const TimeEntry*> listed;
    bool editedListed = false;
    double total = 0;
    for (const auto& entry : entries.entries()) {
        if (isDeleted(entry)) continue;
        const bool onDay = entry.spentDate == shownDay_;
        // Only entries of the shown day count. With 3600 s on this day and an edited entry of 1800
        // s moved to another day, two rows are listed but the total is 3600 s.
        if (onDay) total += elapsedSeconds(entry, now);
        if (onDay || entry.id == editedId) listed.push_back(&entry);
        editedListed = editedListed || entry.id == editedId;
    }
    // Newest first; the stable sort keeps entries with equal creation times in store order, so
    // rows don't swap places between refreshes.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const TimeEntry* a, const TimeEntry* b) { return a->createdAt > b->createdAt; });
    std::vector<EntryRowView> rows;
    rows.reserve(listed.size());
    for (const auto* entry : listed) rows.push_back(entryRowView(*entry, choices_.options, today_, now, format_));
    dayTotal_ = formatDuration(total, format_);
    const bool hasExpenses = expenses_ && expenses_->shown();
    nothingTracked_ = rows.empty() && !hasExpenses ? nothingTrackedText(shownDay_, today_) : std::string{};
    // Has to come before setRows(), which would otherwise be given the id of an entry that no
    // longer has a row.
    if (editor_ && !editedListed) closeEditor();
    rows_.setRows(std::move(rows), editor_ ? editedId : std::string{});
    if (editor_) editor_->setChoices(choices_.options, choices_.scores);
    updatePanel();
    if (expenses_) expenses_->showDay(shownDay_);
    // Last: loading may publish a new snapshot at once, replacing the one read above.
    if (shownDay_ != rangeDay_) {
        // Remembers the day last asked for, so a minute tick or an entry change on the same day
        // requests no range again.
        rangeDay_ = shownDay_;
        const auto [from, to] = nav_.range(today_);
        store_.setRange(from, to);
    }
}

// Keeps form_ only while no timer runs and addForm_ only while one runs and add-time is open, so
// at most one exists. A form that is still wanted is kept and updated, not rebuilt.
void DayViewModel::updatePanel() {
    bool swapped = false;
    const auto replace = [&](QPointer<EntryFormModel>& slot, bool wanted, bool addOnly) {
        if (!wanted && slot) {
            // Deferred, because the form's own done signal can lead here through closeAddTime();
            // deleting it at once would destroy the sender during its signal. The slot is nulled
            // now since the QPointer stays set until the real deletion.
            slot->deleteLater();
            slot = nullptr;
            swapped = true;
        } else if (wanted && !slot) {
            slot = new EntryFormModel(store_, shownDay_, today_, addOnly, this);
            if (addOnly) connect(slot, &EntryFormModel::done, this, &DayViewModel::closeAddTime);
            slot->attachWorkItems(store_.workItems(), [this]() -> const nlohmann::json& { return store_.bootstrap(); });
            swapped = true;
        }
        if (slot) {
            slot->setDay(shownDay_, today_);
            slot->setChoices(choices_.options, choices_.scores);
            const auto userId = textAt(store_.bootstrap(), "user", "id");
            slot->setWorkItemUser(userId.empty() ? std::nullopt : std::optional<std::string>(userId));
        }
    };
    replace(form_, !running_, false);
    replace(addForm_, running_ && addTimeOpen_, true);
    // Sent once after both slots are settled, so listeners don't see the old form gone and the new
    // one not yet there.
    if (swapped) Q_EMIT panelChanged();
}

QString DayViewModel::dayLabel() const { return qs(wrenfold::dayLabel(shownDay_, today_)); }

QString DayViewModel::addTimeLink() const { return qs(" Add time to " + dayPhrase(shownDay_, today_)); }

QStringList DayViewModel::idleTexts() const {
    if (!away_) return {};
    const auto texts = idlePromptTexts(*away_, formatClockTime(away_->awaySinceMs));
    QStringList out;
    for (const auto* text : {&texts.title, &texts.messageBefore, &texts.time, &texts.messageAfter, &texts.stopButton,
                             &texts.keepGoingButton, &texts.continueButton, &texts.footnote}) {
        out << qs(*text);
    }
    return out;
}

// The editor closes first; otherwise readStore() would keep the edited entry listed on the newly
// shown day.
void DayViewModel::afterDayChange() {
    closeEditor();
    refresh();
}

void DayViewModel::stepDay(int days) {
    nav_.step(days, today_);
    afterDayChange();
}

void DayViewModel::chooseDay(const QString& day) {
    if (nav_.choose(day.toStdString(), today_)) afterDayChange();
}

void DayViewModel::goToday() {
    nav_.backToToday();
    afterDayChange();
}

void DayViewModel::showTimerDay() {
    if (running_) chooseDay(qs(running_->spentDate));
}

void DayViewModel::stopTimer() {
    if (const auto* running = runningEntry(store_.entries())) (void)store_.dispatch(stopCommand(running->id));
}

void DayViewModel::openAddTime() {
    addTimeOpen_ = true;
    updatePanel();
    Q_EMIT changed();
}

void DayViewModel::closeAddTime() {
    addTimeOpen_ = false;
    updatePanel();
    Q_EMIT changed();
}

// The result tells the caller whether the key was used. The day stays put while an expense is
// being edited.
bool DayViewModel::arrowKey(int days, bool fromTextField) {
    if (fromTextField || expenseEditorOpen()) return false;
    stepDay(days);
    return true;
}

// Closes one layer per call: with both open, the first call closes the editor and the second the
// add-time form. The refresh drops an edited entry that was listed only because of its editor.
bool DayViewModel::escape() {
    if (editor_) {
        closeEditor();
        refresh();
        return true;
    }
    if (addTimeOpen_) {
        closeAddTime();
        return true;
    }
    return false;
}

// Deletion is deferred because the editor's closeRequested signal leads here, while editor_ is
// nulled at once so that the following refresh sees no editor.
void DayViewModel::closeEditor() {
    if (!editor_) return;
    editor_->deleteLater();
    editor_ = nullptr;
    Q_EMIT editorChanged();
}

void DayViewModel::toggleEditor(const QString& entryId) {
    // Compared before closeEditor() clears the pointer. A second toggle on the same entry
    // therefore just closes it, as does one on a locked or unknown entry.
    const bool wasOpen = editor_ && editor_->entryId() == entryId;
    closeEditor();
    const auto entry = store_.entry(entryId.toStdString());
    if (!wasOpen && entry && !isEntryLocked(*entry)) {
        const auto shown = formatDuration(elapsedSeconds(*entry, store_.now()), format_);
        editor_ = new EntryEditorModel(store_, *entry, qs(shown), this);
        editor_->setChoices(choices_.options, choices_.scores);
        connect(editor_, &EntryEditorModel::closeRequested, this, [this] {
            closeEditor();
            refresh();
        });
        Q_EMIT editorChanged();
    }
    refresh();
}

void DayViewModel::startAgain(const QString& entryId) {
    if (const auto entry = store_.entry(entryId.toStdString())) {
        (void)store_.dispatch(startAgainCommand(store_.newId(), *entry));
    }
}

void DayViewModel::stopEntry(const QString& entryId) { (void)store_.dispatch(stopCommand(entryId.toStdString())); }

void DayViewModel::continueEntry(const QString& entryId) {
    (void)store_.dispatch(restartCommand(entryId.toStdString()));
}

void DayViewModel::answerIdle(int choice) {
    // The range is checked before the cast to IdleChoice, which has the values 0 to 2.
    if (!away_ || choice < 0 || choice > 2) return;
    if (const auto* running = runningEntry(store_.entries())) {
        // A copy: the commands below replace the snapshot the pointer lives in.
        const TimeEntry entry = *running;
        applyIdleChoice(static_cast<IdleChoice>(choice), entry, store_.now(), *away_, store_);
    }
    // Cleared even when no timer runs any more, or the old prompt would appear as soon as another
    // timer starts.
    away_.reset();
    Q_EMIT changed();
}

void DayViewModel::idleReturned(const IdleReturn& away) {
    // A later return replaces one that is still unanswered.
    away_ = AwayTime{away.awaySinceMs, away.awaySeconds};
    Q_EMIT changed();
}

void DayViewModel::trayAction(const std::string& action) {
    if (const auto command = trayActionCommand(action, store_.entries(), guest(), store_)) {
        (void)store_.dispatch(*command);
    }
}

void DayViewModel::addExpense() {
    if (!expenses_) return;
    const auto* running = runningEntry(store_.entries());
    expenses_->openNew(running && running->spentDate == shownDay_ ? expenseDefaultsOf(*running, shownDay_)
                                                                  : ExpenseDefaults{{}, {}, shownDay_});
}

void DayViewModel::addExpenseFor(const QString& entryId) {
    if (!expenses_) return;
    if (const auto entry = store_.entry(entryId.toStdString())) {
        // Uses the entry's own day, not the shown one: an entry under edit may have moved to
        // another day and still be listed here.
        expenses_->openNew(expenseDefaultsOf(*entry, entry->spentDate));
    }
}

void DayViewModel::closeExpenseEditor() {
    if (expenses_) expenses_->dismissEditor();
}

void DayViewModel::popoverShown() {
    if (expenses_) expenses_->reload();
    store_.resync();
    focusForTyping();
}

void DayViewModel::focusForTyping() {
    // form_ dates from the last refresh while the entries are read now, so both are checked.
    if (!runningEntry(store_.entries()) && form_) form_->requestNotesFocus();
}

} // namespace wrenfold::ui
