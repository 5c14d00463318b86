/*
 * Checks the day view's model against fakes: the store supplies entries and a settable clock and
 * records loads and commands, while the bridge records calls to the shell and injects its events.
 * Tests put entries, move the clock or emit events, then compare the model's texts and state with
 * what was recorded. The model is built on the first call to view(), so the order matters: what is
 * put before that call is there at construction, and what is put later reaches the model as a
 * change.
 */
#include "ui/day/DayViewModel.h"
#include "tests/support/FakeShellBridge.h"
#include "tests/ui/day/FakeDayStore.h"
#include "tests/ui/entry/FakeEntryStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace wrenfold::ui {
namespace {

using nlohmann::json;
using test::FakeDayStore;
using test::FakeShellBridge;
using test::sampleEntry;

constexpr std::int64_t kNow = 1'772'618'400'000; // 2026-03-04 10:00 UTC, 11:00 in Copenhagen
constexpr std::int64_t kMinute = 60'000;
constexpr const char* kToday = "2026-03-04";
constexpr const char* kYesterday = "2026-03-03";

struct DayViewFixture : ::testing::Test {
    explicit DayViewFixture(std::int64_t now = kNow, std::string zone = "Europe/Copenhagen")
        : store(now, std::move(zone)) {}

    DayViewModel& view() {
        if (!vm) vm = std::make_unique<DayViewModel>(store, shell);
        return *vm;
    }
    // The accumulated seconds come from earlier runs; the run in progress is counted from
    // startedAt on top of them.
    TimeEntry running(const std::string& id, const std::string& day, double accumulated, std::int64_t startedAt) {
        auto e = sampleEntry(id, day, accumulated);
        e.timerStartedAt = startedAt;
        e.updatedAt = startedAt;
        return e;
    }
    // Arguments of the set_timer calls in the order they were made, so the size counts the calls
    // and the last one is what the shell was told most recently.
    std::vector<json> timers() const { return bridge.argsOf("set_timer"); }

    // The model is built from store and shell, and shell from bridge. Members are destroyed in
    // reverse order, so the model goes first, while what it was built from is still there.
    FakeDayStore store;
    FakeShellBridge bridge;
    ShellApi shell{bridge};
    std::unique_ptr<DayViewModel> vm;
};

TEST_F(DayViewFixture, DayChangesLoadTheRangeAndFollowTodayAgain) {
    auto& v = view();
    EXPECT_EQ(v.shownDay(), kToday);
    EXPECT_EQ(v.dayLabel(), "Today");
    ASSERT_EQ(store.ranges.size(), 1u);
    // The range runs from three days before the shown day to three days after it: 4 March gives 1
    // to 7 March.
    EXPECT_EQ(store.ranges[0], (std::pair<std::string, std::string>{"2026-03-01", "2026-03-07"}));
    v.previousDay();
    EXPECT_EQ(v.dayLabel(), "Yesterday");
    EXPECT_FALSE(v.showsToday());
    EXPECT_EQ(store.ranges.back(), (std::pair<std::string, std::string>{"2026-02-28", "2026-03-06"}));
    EXPECT_FALSE(v.arrowKey(+1, true)) << "a text field keeps its arrow keys";
    EXPECT_EQ(v.shownDay(), kYesterday);
    EXPECT_TRUE(v.arrowKey(+1, false));
    EXPECT_TRUE(v.showsToday());
    v.chooseDay("2025-12-24");
    EXPECT_EQ(v.dayLabel(), "Wed 24 Dec 2025");
    v.chooseDay("");
    EXPECT_EQ(v.shownDay(), "2025-12-24") << "an emptied date field is ignored";
    v.goToday();
    EXPECT_EQ(v.shownDay(), kToday);
    // The five are the first load, previousDay, the accepted arrow key, the chosen day in December
    // and goToday; the refused key and the empty date load nothing.
    EXPECT_EQ(store.ranges.size(), 5u) << "one load per shown day";
}

struct MidnightFixture : DayViewFixture {
    // 23:59 on 4 March in Auckland (UTC+13) is still 10:59 on 4 March in UTC.
    MidnightFixture() : DayViewFixture(1'772'621'940'000, "Pacific/Auckland") {}
};

TEST_F(MidnightFixture, FollowingTodayRollsOverAtMidnightOfTheProfileZone) {
    auto& v = view();
    EXPECT_EQ(v.shownDay(), "2026-03-04");
    // One minute takes Auckland to 00:00 on 5 March while UTC is still at 11:00 on 4 March, so a
    // rollover by UTC would fail here.
    store.setNow(1'772'621'940'000 + kMinute);
    EXPECT_EQ(v.shownDay(), "2026-03-05");
    EXPECT_EQ(store.ranges.back(), (std::pair<std::string, std::string>{"2026-03-02", "2026-03-08"}));
    v.previousDay();
    // 25 hours after 23:59 on 4 March is 00:59 on 6 March. The chosen day is then two days back,
    // so its label is a date instead of Yesterday.
    store.setNow(1'772'621'940'000 + 25 * 60 * kMinute);
    EXPECT_EQ(v.shownDay(), "2026-03-04") << "a chosen day stays";
    EXPECT_EQ(v.dayLabel(), "Wed 4 Mar");
}

TEST_F(DayViewFixture, NothingTrackedAndEntriesOfTheShownDayNewestFirst) {
    auto& v = view();
    EXPECT_EQ(v.nothingTracked(), "Nothing tracked today yet.");
    auto older = sampleEntry("a", kToday, 1800);
    older.createdAt = 1;
    auto newer = sampleEntry("b", kToday, 3600);
    newer.createdAt = 2;
    auto gone = sampleEntry("c", kToday, 600);
    gone.deletedAt = 5;
    // Rows are ordered by createdAt, so b comes before a whatever the order of the puts. The total
    // is 1800 + 3600 = 5400 seconds, or 1:30; neither the deleted c nor yesterday's d counts.
    store.put(older);
    store.put(newer);
    store.put(gone);
    store.put(sampleEntry("d", kYesterday, 60));
    EXPECT_EQ(v.nothingTracked(), "");
    auto& rows = *qobject_cast<EntryRowsModel*>(v.rows());
    ASSERT_EQ(rows.count(), 2);
    EXPECT_EQ(rows.data(rows.index(0), EntryRowsModel::IdRole).toString(), "b");
    EXPECT_EQ(rows.data(rows.index(1), EntryRowsModel::DurationRole).toString(), "0:30");
    EXPECT_EQ(v.dayTotal(), "1:30");
    v.chooseDay("2026-02-20");
    EXPECT_EQ(v.nothingTracked(), "Nothing tracked on Fri 20 Feb yet.");
}

TEST_F(DayViewFixture, TimerCardForATimerStartedYesterday) {
    auto e = running("r", kYesterday, 600, kNow - 30 * kMinute);
    e.notes = "Planning";
    store.put(e);
    auto& v = view();
    EXPECT_TRUE(v.timerRunning());
    EXPECT_EQ(v.timerProject(), "Website");
    EXPECT_EQ(v.timerTask(), "Design");
    EXPECT_EQ(v.timerNotes(), "Planning");
    // 600 seconds from earlier runs and 30 minutes of the present one make 40 minutes.
    EXPECT_EQ(v.timerElapsed(), "0:40");
    EXPECT_EQ(v.timerOnDay(), "On Yesterday");
    EXPECT_EQ(v.dayTotal(), "0:00") << "today's total has no part of yesterday's timer";
    EXPECT_EQ(v.form(), nullptr) << "the card takes the form's place";
    // The entry's day, 3 March, is a Tuesday. The prefix names it because the timer does not
    // belong to today; a timer of today gets an empty one, as the next test shows.
    EXPECT_EQ(timers().back()["timer"]["prefix"], "Tue ");
    v.showTimerDay();
    EXPECT_EQ(v.shownDay(), kYesterday);
    EXPECT_EQ(v.dayTotal(), "0:40");
    // A running entry without a picker option is shown as "Project" alone.
    store.changeBootstrap([](json& b) { b["projects"][0]["archived"] = true; });
    EXPECT_EQ(v.timerProject(), "Project");
    EXPECT_EQ(v.timerTask(), "");
    v.stopTimer();
    EXPECT_FALSE(v.timerRunning());
    EXPECT_NE(v.form(), nullptr);
}

TEST_F(DayViewFixture, SetTimerFollowsTheRunningEntryAndTheFormat) {
    // Only building the model matters here: it sends the first set_timer, a null one, as nothing
    // runs.
    auto& v = view();
    (void)v;
    ASSERT_EQ(timers().size(), 1u);
    EXPECT_TRUE(timers()[0]["timer"].is_null());
    // The offset travels in the timer message, so it is set before the entry is put.
    store.offset = 1500;
    store.put(running("r", kToday, 90, kNow - kMinute));
    ASSERT_EQ(timers().size(), 2u);
    EXPECT_EQ(timers()[1]["timer"], (json{{"accumulatedSeconds", 90.0},
                                          {"startedAtMs", static_cast<double>(kNow - kMinute)},
                                          {"offsetMs", 1500.0},
                                          {"prefix", ""},
                                          {"decimal", false}}));
    store.setNow(kNow + kMinute);
    EXPECT_EQ(timers().size(), 2u) << "the shell keeps the title itself between changes";
    store.changeBootstrap([](json& b) { b["workspace"]["timeFormat"] = "decimal"; });
    ASSERT_EQ(timers().size(), 3u);
    EXPECT_EQ(timers()[2]["timer"]["decimal"], true);
    store.setNow(kNow + 14 * 60 * kMinute); // past midnight in Copenhagen: the entry is now yesterday's
    ASSERT_EQ(timers().size(), 4u);
    // 14 hours after kNow it is 01:00 on 5 March in Copenhagen. The new day alone changes the
    // prefix, so the shell has to be told although the entry is the same.
    EXPECT_EQ(timers()[3]["timer"]["prefix"], "Wed ");
    (void)store.dispatch({{"type", "stop"}, {"entryId", "r"}});
    EXPECT_TRUE(timers().back()["timer"].is_null());
}

TEST_F(DayViewFixture, DecimalFormatInCardAndTotal) {
    store.changeBootstrap([](json& b) { b["workspace"]["timeFormat"] = "decimal"; });
    // 90 minutes are 1.5 hours. The format is changed before view(), so the model starts out with
    // it.
    store.put(running("r", kToday, 0, kNow - 90 * kMinute));
    auto& v = view();
    EXPECT_EQ(v.timerElapsed(), "1.50");
    EXPECT_EQ(v.dayTotal(), "1.50");
}

TEST_F(DayViewFixture, TrayActions) {
    auto& v = view();
    (void)v;
    bridge.emitEvent("tray-action", "toggle");
    EXPECT_TRUE(store.commands.empty()) << "no entries: nothing to continue";
    store.put(sampleEntry("a", kYesterday));
    // With an entry but no running timer, stop sends nothing, while continue restarts the entry
    // even though it is yesterday's.
    bridge.emitEvent("tray-action", "stop");
    EXPECT_TRUE(store.commands.empty());
    bridge.emitEvent("tray-action", "continue");
    ASSERT_EQ(store.commands.size(), 1u);
    EXPECT_EQ(store.commands[0], (json{{"type", "restart"}, {"entryId", "a"}}));
    EXPECT_TRUE(store.entries().find("a")->timerStartedAt.has_value());
    bridge.emitEvent("tray-action", "continue");
    EXPECT_EQ(store.commands.size(), 1u) << "continue while a timer runs does nothing";
    bridge.emitEvent("tray-action", "toggle");
    EXPECT_EQ(store.commands.back(), (json{{"type", "stop"}, {"entryId", "a"}}));
    // The role changes after the stop, when there is an entry that could be continued, so it is
    // the role that keeps the count at 2.
    store.changeBootstrap([](json& b) { b["workspace"]["role"] = "guest"; });
    bridge.emitEvent("tray-action", "toggle");
    EXPECT_EQ(store.commands.size(), 2u) << "a guest tracks nothing";
}

TEST_F(DayViewFixture, PopoverShownResyncsAndFocusesTheNotesWithoutATimer) {
    auto& v = view();
    // The spy counts only signals emitted after it is connected, so it has to come before the
    // event.
    QSignalSpy focus(v.formModel(), &EntryFormModel::focusNotesRequested);
    bridge.emitEvent("popover-shown");
    EXPECT_EQ(store.resyncs, 1);
    EXPECT_EQ(focus.count(), 1);
    store.put(running("r", kToday, 0, kNow));
    bridge.emitEvent("popover-shown");
    EXPECT_EQ(store.resyncs, 2);
}

TEST_F(DayViewFixture, IdlePromptStopsAtTheTimeOfLeaving) {
    store.put(running("r", kToday, 600, kNow - 60 * kMinute)); // 1:10 tracked
    auto& v = view();
    bridge.emitEvent("idle-returned", {{"awaySinceMs", kNow - 40 * kMinute}, {"awaySeconds", 2400}});
    ASSERT_TRUE(v.idlePromptVisible());
    const auto texts = v.idleTexts();
    EXPECT_EQ(texts[0], "You left the timer running");
    EXPECT_EQ(texts[3], " (0:40 ago). What should happen with that time?");
    EXPECT_EQ(texts[6], "Continue anyway (keep 0:40)");
    EXPECT_FALSE(v.escape()) << "Escape does not answer the prompt";
    EXPECT_TRUE(v.idlePromptVisible());
    // The answers are numbered: 0 goes back and stops, 1 goes back and keeps going, 2 keeps the
    // time away.
    v.answerIdle(0);
    EXPECT_FALSE(v.idlePromptVisible());
    const auto* entry = store.entries().find("r");
    EXPECT_FALSE(entry->timerStartedAt.has_value());
    // The timer had run 20 minutes when the user left, so 600 + 1200 = 1800 seconds stay and the
    // 40 minutes away are dropped.
    EXPECT_EQ(entry->accumulatedSeconds, 1800);
    EXPECT_EQ(v.dayTotal(), "0:30");
}

TEST_F(DayViewFixture, IdlePromptKeepGoingAndAwayLongerThanTracked) {
    store.put(running("r", kToday, 0, kNow - 10 * kMinute));
    auto& v = view();
    // The time away began 50 minutes before the timer started. Taking 60 minutes off the 10
    // tracked would go below zero, so the result stops at 0 and the run starts over at kNow.
    bridge.emitEvent("idle-returned", {{"awaySinceMs", kNow - 60 * kMinute}, {"awaySeconds", 3600.5}});
    v.answerIdle(1);
    const auto* entry = store.entries().find("r");
    EXPECT_TRUE(entry->timerStartedAt.has_value()) << "it keeps going";
    EXPECT_EQ(entry->accumulatedSeconds, 0);
    EXPECT_EQ(*entry->timerStartedAt, kNow);
    EXPECT_FALSE(v.idlePromptVisible());
}

TEST_F(DayViewFixture, IdlePromptWaitsForARunningTimer) {
    auto& v = view();
    // The event arrives while nothing runs and is remembered; a running entry put later brings the
    // prompt up. Answer 2 leaves the timer as it is, so no command is sent.
    bridge.emitEvent("idle-returned", {{"awaySinceMs", kNow}, {"awaySeconds", 1000}});
    EXPECT_FALSE(v.idlePromptVisible());
    store.put(running("r", kToday, 0, kNow));
    EXPECT_TRUE(v.idlePromptVisible()) << "held until answered";
    v.answerIdle(2);
    EXPECT_FALSE(v.idlePromptVisible());
    EXPECT_EQ(store.commands.size(), 0u);
}

TEST_F(DayViewFixture, EditorOpensOneAtATimeAndNeverForALockedEntry) {
    auto locked = sampleEntry("locked", kToday);
    locked.lockedReason = "invoiced";
    store.put(locked);
    store.put(sampleEntry("a", kToday));
    store.put(sampleEntry("b", kToday));
    auto& v = view();
    v.toggleEditor("locked");
    EXPECT_EQ(v.editor(), nullptr);
    v.toggleEditor("a");
    ASSERT_NE(v.editorModel(), nullptr);
    EXPECT_EQ(v.editorModel()->entryId(), "a");
    v.toggleEditor("b");
    EXPECT_EQ(v.editorModel()->entryId(), "b") << "opening one closes the other";
    v.toggleEditor("b");
    EXPECT_EQ(v.editor(), nullptr) << "a second click closes it";
    v.toggleEditor("a");
    v.nextDay();
    EXPECT_EQ(v.editor(), nullptr) << "a day change closes it";
    v.goToday();
    v.toggleEditor("a");
    // Returns true because it closed the editor; with nothing left to close, the second call
    // returns false.
    EXPECT_TRUE(v.escape());
    EXPECT_EQ(v.editor(), nullptr);
    EXPECT_FALSE(v.escape());
}

TEST_F(DayViewFixture, EditorSavesAndShowsARefusalFromAnotherDevice) {
    store.put(sampleEntry("a", kToday, 5400));
    auto& v = view();
    v.toggleEditor("a");
    auto* editor = v.editorModel();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->durationText(), "1:30");
    // Another device edits the entry while the editor is open.
    auto remote = *store.entries().find("a");
    remote.notes = "Theirs";
    ++remote.version;
    store.put(remote);
    editor->setNotes("Mine");
    editor->save();
    EXPECT_EQ(editor->error(), "Entry changed on another device");
    EXPECT_EQ(v.editorModel(), editor) << "kept open";
    editor->save();
    EXPECT_EQ(v.editor(), nullptr);
    EXPECT_EQ(store.entries().find("a")->notes, "Mine");
}

TEST_F(DayViewFixture, SecondSaveAfterAConflictKeepsTheOtherDevicesChange) {
    store.put(sampleEntry("a", kToday, 5400));
    auto& v = view();
    v.toggleEditor("a");
    auto* editor = v.editorModel();
    ASSERT_NE(editor, nullptr);
    auto remote = *store.entries().find("a");
    // The other device changes the task and notes, which the user leaves alone here, so there is
    // something to lose if the second save sent whole entries.
    remote.taskId = "t2";
    remote.notes = "Theirs";
    ++remote.version;
    store.put(remote);
    editor->setDurationText("2:00");
    editor->save();
    EXPECT_EQ(editor->error(), "Entry changed on another device");
    editor->save();
    EXPECT_EQ(v.editor(), nullptr);
    const auto& saved = *store.entries().find("a");
    EXPECT_EQ(saved.accumulatedSeconds, 7200);
    EXPECT_EQ(saved.taskId, "t2") << "the other device's task stays";
    EXPECT_EQ(saved.notes, "Theirs") << "the other device's notes stay";
    // Only the edited field is in the patch, with 2:00 as 7200 seconds.
    EXPECT_EQ(store.commands.back()["patch"], (json{{"durationSeconds", 7200}}));
}

TEST_F(DayViewFixture, EditorStaysOpenWhenItsEntryIsLockedOrMovedElsewhere) {
    struct Case {
        const char* name;
        std::function<void(TimeEntry&)> elsewhere;
        const char* message;
        // A locked entry still belongs to today and keeps its row; a moved one does not.
        int rowsAfterClosing;
    };
    const Case cases[] = {
        {"locked", [](TimeEntry& e) { e.lockedReason = "approved"; }, "Entry is locked", 1},
        {"moved to yesterday", [](TimeEntry& e) { e.spentDate = kYesterday; }, "Entry changed on another device", 0},
    };
    for (const auto& c : cases) {
        // Each case gets its own store and model, so a changed entry cannot carry over into the
        // next. The store is declared first and so outlives the model built on it.
        FakeDayStore days(kNow);
        DayViewModel v(days, shell);
        days.put(sampleEntry("a", kToday, 5400));
        v.toggleEditor("a");
        auto* editor = v.editorModel();
        ASSERT_NE(editor, nullptr) << c.name;
        editor->setNotes("Typed before the change");
        auto remote = *days.entries().find("a");
        c.elsewhere(remote);
        ++remote.version;
        days.put(remote);
        ASSERT_EQ(v.editorModel(), editor) << c.name << ": kept open";
        auto* rows = qobject_cast<EntryRowsModel*>(v.rows());
        ASSERT_EQ(rows->count(), 1) << c.name << ": its row stays under the editor";
        EXPECT_TRUE(rows->data(rows->index(0), EntryRowsModel::EditingRole).toBool()) << c.name;
        editor->save();
        EXPECT_EQ(editor->error(), c.message) << c.name;
        EXPECT_EQ(editor->notes(), "Typed before the change") << c.name;
        EXPECT_EQ(v.editorModel(), editor) << c.name;
        editor->cancel();
        EXPECT_EQ(v.editor(), nullptr) << c.name;
        EXPECT_EQ(rows->count(), c.rowsAfterClosing)
            << c.name << ": a moved entry leaves the day once its editor closes";
    }
}

TEST_F(DayViewFixture, EditorClosesWhenItsEntryIsDeletedElsewhere) {
    store.put(sampleEntry("a", kToday));
    auto& v = view();
    v.toggleEditor("a");
    auto remote = *store.entries().find("a");
    remote.deletedAt = kNow;
    ++remote.version;
    // A delete closes the editor without any action by the user, unlike a lock or a move, where
    // the typed text is kept and the save is refused.
    store.put(remote);
    EXPECT_EQ(v.editor(), nullptr);
}

TEST_F(DayViewFixture, EditorDeletesWithoutConfirmation) {
    store.put(sampleEntry("a", kToday));
    auto& v = view();
    v.toggleEditor("a");
    v.editorModel()->remove();
    EXPECT_EQ(v.editor(), nullptr);
    EXPECT_EQ(qobject_cast<EntryRowsModel*>(v.rows())->count(), 0);
}

TEST_F(DayViewFixture, RowButtons) {
    store.put(sampleEntry("old", kYesterday));
    store.put(sampleEntry("a", kToday));
    auto& v = view();
    v.continueEntry("a");
    EXPECT_TRUE(v.timerRunning());
    v.stopEntry("a");
    EXPECT_FALSE(v.timerRunning());
    // Sends start and not restart, so the time goes to a new entry, found below by the id in the
    // command. With no spentDate given, that entry falls on today.
    v.startAgain("old");
    ASSERT_TRUE(v.timerRunning());
    const auto& started = store.commands.back();
    EXPECT_EQ(started["type"], "start");
    EXPECT_FALSE(started.contains("spentDate")) << "counts toward today";
    EXPECT_EQ(store.entries().find(started["entryId"].get<std::string>())->spentDate, kToday);
}

TEST_F(DayViewFixture, AddTimeFormUnderTheTimerCard) {
    store.put(running("r", kToday, 0, kNow));
    auto& v = view();
    EXPECT_EQ(v.addTimeLink(), " Add time to today");
    // The card has taken the normal form's place, and the add form exists only once it is opened.
    // A successful add or Escape closes it again.
    EXPECT_EQ(v.addForm(), nullptr);
    v.openAddTime();
    auto* add = v.addFormModel();
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->addOnly());
    add->setDurationText("1:30");
    add->submit();
    EXPECT_EQ(v.addForm(), nullptr) << "a successful add closes it";
    EXPECT_EQ(store.commands.back()["type"], "create");
    v.openAddTime();
    EXPECT_TRUE(v.escape());
    EXPECT_FALSE(v.addTimeOpen());
    v.openAddTime();
    v.stopTimer();
    EXPECT_TRUE(v.addTimeOpen()) << "the open flag persists across a stop";
    // The form needs both the open flag and a running timer.
    EXPECT_EQ(v.addForm(), nullptr);
}

TEST_F(DayViewFixture, StartingFromTheFormOnYesterday) {
    auto& v = view();
    v.previousDay();
    auto* form = v.formModel();
    EXPECT_EQ(form->hint(), "The timer counts toward yesterday.");
    form->setNotes("Catch up");
    // No duration is set, so submitting starts a timer instead of adding time. The command names
    // the shown day, whereas startAgain leaves the date out.
    form->submit();
    ASSERT_TRUE(v.timerRunning());
    EXPECT_EQ(store.commands.back()["spentDate"], kYesterday);
    EXPECT_EQ(v.timerOnDay(), "On Yesterday");
}

} // namespace
} // namespace wrenfold::ui
