/*
 * Checks the rules behind the day view without opening a window: which day is shown, which command
 * a tray action becomes, what is reported about the running timer, and what the idle prompt says
 * and does. Today, the current time and the time zone go in as arguments, so results don't hang on
 * when or where the tests run. Idle choices send their commands to FakeEntryStore, whose recorded
 * list shows both content and order; the tray functions hand back a command or none, which is
 * compared directly.
 */
#include "tests/ui/entry/FakeEntryStore.h"
#include "ui/day/DayNavigation.h"
#include "ui/day/IdlePrompt.h"
#include "ui/day/TimerReport.h"
#include "ui/day/TrayActions.h"

#include <gtest/gtest.h>

#include <vector>

namespace wrenfold {
namespace {

using nlohmann::json;
using test::FakeEntryStore;
using test::sampleEntry;

// A Wednesday, passed in as today; the relative names expected below, such as yesterday, tomorrow
// and "Tue", count from it.
constexpr const char* kToday = "2026-03-04";

TEST(DayNavigation, ChoosingTodayFollowsTodayAgain) {
    DayNavigation nav;
    EXPECT_TRUE(nav.followsToday());
    nav.step(-1, kToday);
    EXPECT_EQ(nav.shownDay(kToday), "2026-03-03");
    EXPECT_FALSE(nav.showsToday(kToday));
    // Arriving on today by arrows must restore following, not pin 2026-03-04. Pinned, the view
    // would still show the 4th when the next line passes the 5th as today.
    nav.step(+1, kToday);
    EXPECT_TRUE(nav.followsToday()) << "back on today by arrows";
    // After midnight in the profile's zone the view shows the new day by itself.
    EXPECT_EQ(nav.shownDay("2026-03-05"), "2026-03-05");
    // 30 February has the right format but is no real date. A refused choice returns false and
    // leaves the state alone, so the view still follows today two lines on.
    EXPECT_FALSE(nav.choose("2026-02-30", kToday));
    EXPECT_FALSE(nav.choose("", kToday)) << "an emptied date field is ignored";
    EXPECT_TRUE(nav.followsToday());
    EXPECT_TRUE(nav.choose("2026-02-27", kToday));
    EXPECT_EQ(nav.shownDay("2026-03-05"), "2026-02-27") << "a chosen day stays across midnight";
    nav.backToToday();
    EXPECT_EQ(nav.shownDay(kToday), kToday);
}

TEST(DayNavigation, RangeIsThreeDaysEitherSideAcrossMonths) {
    DayNavigation nav;
    // Nothing is chosen yet, so the range is centred on the day passed as today: 1 March minus
    // three days is 26 February, as 2026 has no leap day.
    EXPECT_EQ(nav.range("2026-03-01"), (std::pair<std::string, std::string>{"2026-02-26", "2026-03-04"}));
    // Once a day is chosen, the range is centred on it and no longer on today; this one also
    // crosses a year.
    ASSERT_TRUE(nav.choose("2025-12-30", kToday));
    EXPECT_EQ(nav.range(kToday), (std::pair<std::string, std::string>{"2025-12-27", "2026-01-02"}));
}

TEST(DayNavigation, NothingTrackedLine) {
    // The three days around today get names, other days a weekday and date. The year is added only
    // when it differs from today's, as in the last case.
    const std::pair<const char*, const char*> cases[] = {
        {kToday, "Nothing tracked today yet."},
        {"2026-03-03", "Nothing tracked yesterday yet."},
        {"2026-03-05", "Nothing tracked tomorrow yet."},
        {"2026-03-02", "Nothing tracked on Mon 2 Mar yet."},
        {"2025-03-02", "Nothing tracked on Sun 2 Mar 2025 yet."},
    };
    for (const auto& [day, text] : cases) EXPECT_EQ(nothingTrackedText(day, kToday), text);
}

// Entries of the newest snapshot, for tray actions.
struct TrayFixture : ::testing::Test {
    // The tray picks the entry to continue by its updatedAt, so each test sets that value
    // directly; the day matters only where a test passes one.
    TimeEntry at(const std::string& id, std::int64_t updatedAt, const std::string& day = kToday) {
        auto e = sampleEntry(id, day);
        e.updatedAt = updatedAt;
        return e;
    }
    FakeEntryStore store;
};

TEST_F(TrayFixture, ActionTable) {
    auto running = at("run", 50);
    // A start time is what makes an entry the running one.
    running.timerStartedAt = 40;
    const EntryState withTimer({at("a", 10), running});
    // The entry to continue, b, is neither first nor last in the list and lies on an older day.
    // Only its updatedAt of 30, against 10 and 20, can select it.
    const EntryState stopped({at("a", 10), at("b", 30, "2026-02-20"), at("c", 20)});
    struct Case {
        const char* action;
        bool timer;
        // Empty means that the action must send nothing.
        std::optional<json> command;
    };
    const Case cases[] = {
        {"stop", true, json{{"type", "stop"}, {"entryId", "run"}}},
        {"continue", true, std::nullopt},
        {"toggle", true, json{{"type", "stop"}, {"entryId", "run"}}},
        {"stop", false, std::nullopt},
        // The last updated entry is continued on its own day, even an old one.
        {"continue", false, json{{"type", "restart"}, {"entryId", "b"}}},
        {"toggle", false, json{{"type", "restart"}, {"entryId", "b"}}},
        {"check-updates", false, std::nullopt},
        {"check-updates", true, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto& entries = c.timer ? withTimer : stopped;
        EXPECT_EQ(trayActionCommand(c.action, entries, false, store), c.command)
            << c.action << (c.timer ? " running" : " stopped");
        // The third argument marks a guest. The whole table is run again with it, so even stop
        // with a running timer must give no command.
        EXPECT_EQ(trayActionCommand(c.action, entries, true, store), std::nullopt) << "a guest tracks nothing";
    }
}

TEST_F(TrayFixture, ToggleWithNoEntriesDoesNothing) {
    const EntryState none;
    EXPECT_EQ(trayActionCommand("toggle", none, false, store), std::nullopt);
    auto gone = at("gone", 99);
    // The deleted entry is the only one there, so skipping it leaves nothing to continue and the
    // result is empty rather than a restart of "gone".
    gone.deletedAt = 100;
    const EntryState deleted({gone});
    EXPECT_EQ(trayActionCommand("continue", deleted, false, store), std::nullopt);
}

TEST_F(TrayFixture, ContinuingALockedEntryStartsItAgainToday) {
    // A locked entry can't be restarted, so its details are copied into a start command under a
    // new id. The command names no day, and that puts the new entry on today instead of 20
    // February.
    auto locked = at("old", 90, "2026-02-20");
    locked.lockedReason = "invoiced";
    locked.workItemId = "wi-7";
    locked.notes = "Sprint review";
    locked.billable = false;
    // Its updatedAt of 200 beats the locked entry's 90, so it would win if deleted entries were
    // not left out first.
    auto deletedLater = at("x", 200);
    deletedLater.deletedAt = 201;
    const EntryState entries({at("a", 10), locked, deletedLater});
    EXPECT_EQ(continueLastEntryCommand(entries, store), (json{{"type", "start"},
                                                              {"entryId", "new-1"},
                                                              {"projectId", "p1"},
                                                              {"taskId", "t1"},
                                                              {"workItemId", "wi-7"},
                                                              {"notes", "Sprint review"},
                                                              {"billable", false}}));
}

TEST(TimerReport, RecordForTheRunningEntry) {
    auto running = sampleEntry("run", kToday, 600);
    running.timerStartedAt = 1'772'600'000'000;
    const auto today = runningTimerRecord(&running, kToday, -250, false);
    ASSERT_TRUE(today);
    EXPECT_EQ(today->accumulatedSeconds, 600);
    EXPECT_EQ(today->startedAtMs, 1'772'600'000'000.0);
    EXPECT_EQ(today->offsetMs, -250);
    EXPECT_EQ(today->prefix, "");
    EXPECT_FALSE(today->decimal);
    // The prefix tells that the timer belongs to another day: a weekday for yesterday, day and
    // month for 20 February. It ends in a space because the time follows it directly.
    running.spentDate = "2026-03-03";
    EXPECT_EQ(runningTimerRecord(&running, kToday, 0, true)->prefix, "Tue ") << "started yesterday";
    EXPECT_TRUE(runningTimerRecord(&running, kToday, 0, true)->decimal);
    running.spentDate = "2026-02-20";
    EXPECT_EQ(runningTimerRecord(&running, kToday, 0, true)->prefix, "20 Feb ");
    EXPECT_EQ(runningTimerRecord(nullptr, kToday, 0, false), std::nullopt);
}

// Six updates give four reports, since a state equal to the last one sent is dropped. A change in
// the decimal flag alone counts as a new state.
TEST(TimerReport, SendsEachChangeOnce) {
    std::vector<std::optional<RunningTimer>> sent;
    TimerReporter reporter([&](const std::optional<RunningTimer>& t) { sent.push_back(t); });
    reporter.update(std::nullopt);
    reporter.update(std::nullopt);
    RunningTimer timer{60, 1000, 0, "", false};
    reporter.update(timer);
    reporter.update(timer);
    timer.decimal = true;
    reporter.update(timer);
    reporter.update(std::nullopt);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], std::nullopt) << "the first state is always sent, even no timer";
    EXPECT_EQ(sent[1]->decimal, false);
    EXPECT_EQ(sent[2]->decimal, true);
    EXPECT_EQ(sent[3], std::nullopt);
}

// A timer that has tracked 1:10 at `now`.
struct IdleFixture : ::testing::Test {
    static constexpr std::int64_t kNow = 1'772'600'000'000;
    IdleFixture() {
        // 600 stored seconds plus an hour on the clock make 4200 seconds, the total the idle tests
        // below subtract from.
        running.accumulatedSeconds = 600;
        running.timerStartedAt = kNow - 60 * 60 * 1000;
        store.put(running);
    }
    TimeEntry running = sampleEntry("run", kToday, 0);
    FakeEntryStore store;
};

TEST_F(IdleFixture, KeptDurationNeverGoesBelowZero) {
    EXPECT_EQ(keptSeconds(running, kNow, 40 * 60), 30 * 60);
    EXPECT_EQ(keptSeconds(running, kNow, 2 * 3600), 0);
    // 4200.4 - 0.1 = 4200.3 rounds down to 4200; 4200.6 in the next line rounds up to 4201.
    EXPECT_EQ(keptSeconds(running, kNow + 400, 0.1), 70 * 60) << "rounded to whole seconds";
    EXPECT_EQ(keptSeconds(running, kNow + 600, 0), 70 * 60 + 1);
}

TEST_F(IdleFixture, GoBackAndStopStopsThenEditsTheStoppedVersion) {
    // The stop must come first and raises the entry's version from 3 to 4. The edit has to expect
    // that new version, so it is built from the store's entry after the stop, not from the one
    // passed in.
    applyIdleChoice(IdleChoice::GoBackAndStop, running, kNow, {0, 40 * 60}, store);
    ASSERT_EQ(store.commands.size(), 2u);
    EXPECT_EQ(store.commands[0], (json{{"type", "stop"}, {"entryId", "run"}}));
    EXPECT_EQ(
        store.commands[1],
        (json{{"type", "edit"}, {"entryId", "run"}, {"expectedVersion", 4}, {"patch", {{"durationSeconds", 1800}}}}));
}

TEST_F(IdleFixture, KeepGoingEditsTheRunningEntryAndContinueChangesNothing) {
    // Three hours away exceed the 70 minutes tracked, so the edit sets 0. No stop comes before it,
    // which is why it expects version 3.
    applyIdleChoice(IdleChoice::GoBackAndKeepGoing, running, kNow, {0, 3 * 3600}, store);
    ASSERT_EQ(store.commands.size(), 1u);
    EXPECT_EQ(
        store.commands[0],
        (json{{"type", "edit"}, {"entryId", "run"}, {"expectedVersion", 3}, {"patch", {{"durationSeconds", 0}}}}));
    applyIdleChoice(IdleChoice::ContinueAnyway, running, kNow, {0, 60}, store);
    EXPECT_EQ(store.commands.size(), 1u);
}

TEST_F(IdleFixture, RefusedStopSendsNoEdit) {
    // The refused stop is still recorded, hence one command. An edit after it would cut the time
    // of an entry whose timer is still running.
    store.refuseNext("Not ready");
    applyIdleChoice(IdleChoice::GoBackAndStop, running, kNow, {0, 60}, store);
    EXPECT_EQ(store.commands.size(), 1u);
}

TEST(IdlePrompt, TextsShowTheAwayTimeInHoursAndMinutes) {
    // 5459 seconds are 1:30:59. The seconds are dropped, not rounded, so the texts say 1:30 and
    // not 1:31.
    const auto texts = idlePromptTexts({0, 90 * 60 + 59}, "14:05");
    EXPECT_EQ(texts.title, "You left the timer running");
    EXPECT_EQ(texts.messageBefore + texts.time + texts.messageAfter,
              "This computer hasn't been used since 14:05 (1:30 ago). What should happen with that time?");
    EXPECT_EQ(texts.stopButton, "Go back to 14:05 and stop");
    EXPECT_EQ(texts.keepGoingButton, "Go back to 14:05 and keep going");
    EXPECT_EQ(texts.continueButton, "Continue anyway (keep 1:30)");
    EXPECT_EQ(texts.footnote, "Asked after 15 minutes without keyboard, mouse or trackpad input.");
}

TEST(IdlePrompt, ClockTimeHasTwoDigitsInTheLocalesStyle) {
    const double at = 1'772'600'700'000; // 2026-03-04 05:05 UTC
    EXPECT_EQ(formatClockTime(at, "en_GB", "UTC"), "05:05");
    EXPECT_EQ(formatClockTime(at, "en_GB", "Asia/Tokyo"), "14:05");
    // Only the digits and the AM mark are checked, because locale data differ in the kind of space
    // between them.
    const auto us = formatClockTime(at, "en_US", "UTC");
    EXPECT_EQ(us.substr(0, 5), "05:05") << us;
    EXPECT_NE(us.find("AM"), std::string::npos) << us;
}

} // namespace
} // namespace wrenfold
