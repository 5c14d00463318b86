/*
 * Drives the real day view screen with keys, clicks and shell events, and checks what it shows.
 * Input goes through ScreenHarness into the QML, from there to DayViewModel, and on to
 * FakeDayStore as commands or to FakeShellBridge as calls; the changed state comes back as texts,
 * looked up by object name. Tests fill the store before open() when the data must be there at
 * load, and call settle() after changing the store, the clock or the shell from outside, so the
 * screen catches up before it is read. Time stands still unless a test moves it.
 */
#include "tests/support/FakeShellBridge.h"
#include "tests/ui/ScreenHarness.h"
#include "tests/ui/day/FakeDayStore.h"
#include "tests/ui/entry/FakeEntryStore.h"
#include "ui/day/DayViewModel.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QScreen>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace wrenfold::uitest {
namespace {

using nlohmann::json;
using test::FakeDayStore;
using test::FakeShellBridge;
using test::sampleEntry;
using ui::DayViewModel;

constexpr auto kScreen = "qrc:/wrenfold/ui/day/DayView.qml";
constexpr std::int64_t kNow = 1'772'618'400'000; // 2026-03-04 11:00 in Copenhagen
constexpr std::int64_t kMinute = 60'000;
constexpr const char* kToday = "2026-03-04";

// What assistive technology reads: the accessible interface of the item, not its properties.
QString accessibleName(QQuickItem* item) {
    // A missing item and an item without an interface both give a marker text, so a name check
    // fails with a readable message instead of a crash.
    auto* face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no accessible interface>");
}
QAccessible::Role accessibleRole(QQuickItem* item) {
    // NoRole stands for both a missing item and a missing interface, so an expected Button role
    // fails cleanly in either case.
    auto* face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return face ? face->role() : QAccessible::NoRole;
}
// The first item under `item` (itself included) that `match` accepts.
QQuickItem* descendant(QQuickItem* item, const std::function<bool(QQuickItem*)>& match) {
    // A null item comes straight back, so a failed lookup can be passed in and comes out as not
    // found. Otherwise the item is tested before its children, and the search goes depth first
    // through the visual tree.
    if (!item || match(item)) return item;
    for (auto* child : item->childItems()) {
        if (auto* found = descendant(child, match)) return found;
    }
    return nullptr;
}

// Each test runs in the light and the dark palette and saves its screenshots in both.
class DayViewScreenTest : public ::testing::TestWithParam<bool> {
protected:
    DayViewScreenTest() {
        // A second project with a client of its own gives the picker something to search for and
        // choose. It is added in the constructor, before any view model reads the store.
        store.changeBootstrap([](json& b) {
            b["projects"].push_back({{"id", "p2"},
                                     {"name", "Mobile app"},
                                     {"clientName", "Birch & Co"},
                                     {"color", "#f59e0b"},
                                     {"archived", false},
                                     {"tasks", json::array({{{"taskId", "t2"}, {"billable", true}}})}});
        });
    }
    // The view model is made here and not in the constructor, so that a test can first add entries
    // or projects that the screen should find when it loads.
    void open() {
        view = std::make_unique<DayViewModel>(store, shell);
        ASSERT_TRUE(
            screen.load(QString::fromLatin1(kScreen), {{QStringLiteral("view"), QVariant::fromValue(view.get())}}));
    }
    void addEntries() {
        // 5400 and 2700 seconds show as 1:30 and 0:45, together 2:15. One entry is open and one is
        // invoiced, so a single day covers both the editable and the locked row.
        auto design = sampleEntry("e1", kToday, 5400);
        design.notes = "Homepage hero variations";
        design.createdAt = 1;
        auto invoiced = sampleEntry("e2", kToday, 2700);
        invoiced.projectId = "p2";
        invoiced.taskId = "t2";
        invoiced.notes = "Release checklist";
        invoiced.lockedReason = "invoiced";
        invoiced.createdAt = 2;
        store.put(design);
        store.put(invoiced);
    }
    QString stateOf(const char* objectName) { return screen.text(QString::fromLatin1(objectName)); }

    // The order of these members matters. They are destroyed from the bottom up, so the screen
    // goes before the view model it displays, and the view model before the shell and the store it
    // was given.
    FakeDayStore store{kNow};
    FakeShellBridge bridge;
    ShellApi shell{bridge};
    std::unique_ptr<DayViewModel> view;
    // True selects the dark palette.
    ScreenHarness screen{GetParam()};
};

TEST_P(DayViewScreenTest, EmptyDayAndTheFormFollowingTheDuration) {
    open();
    EXPECT_EQ(stateOf("nothingTracked"), "Nothing tracked today yet.");
    EXPECT_EQ(stateOf("dayLabel"), "Today");
    EXPECT_EQ(stateOf("dayTotal"), "0:00");
    // The button back to today is hidden while today is already shown.
    EXPECT_FALSE(screen.visible(QStringLiteral("todayButton")));
    EXPECT_EQ(stateOf("pickerProject"), "Website") << "the first option is the default";
    // The visible label starts with a space that sets it off from its icon. The accessible name,
    // checked in a later test, has none.
    EXPECT_EQ(stateOf("submitButton"), " Start");
    // A duration turns the form from starting a timer into adding finished time, and the button's
    // label follows while typing.
    screen.type(QStringLiteral("durationField"), QStringLiteral("1:30"));
    EXPECT_EQ(stateOf("submitButton"), " Add");
    screen.screenshot(QStringLiteral("day-view-add"));
    // Four presses, one for each character of "1:30". The emptied field switches the form back to
    // starting a timer.
    for (int i = 0; i < 4; ++i) screen.key(Qt::Key_Backspace);
    EXPECT_EQ(stateOf("submitButton"), " Start");
    // Zero counts as input, not as an empty field: Return shows the error and must neither start a
    // timer nor send any other command.
    screen.type(QStringLiteral("durationField"), QStringLiteral("0"));
    screen.key(Qt::Key_Return);
    EXPECT_EQ(stateOf("formError"), "Enter a duration like 1:30, 1.5 or 90m");
    EXPECT_TRUE(store.commands.empty());
}

TEST_P(DayViewScreenTest, PickerWithTheKeyboard) {
    open();
    screen.click(QStringLiteral("pickerButton"));
    ASSERT_TRUE(screen.visible(QStringLiteral("pickerSearch")));
    EXPECT_TRUE(screen.find(QStringLiteral("pickerSearch"))->hasActiveFocus());
    EXPECT_EQ(screen.find(QStringLiteral("pickerSearch"))->property("placeholderText").toString(),
              "Search client, project or task type");
    // Found through the client "Birch & Co", not the project name, and without regard to case. One
    // match means that option 0 is there and option 1 is not.
    screen.type(QStringLiteral("pickerSearch"), QStringLiteral("birch"));
    EXPECT_TRUE(screen.visible(QStringLiteral("pickerOption0")));
    EXPECT_FALSE(screen.visible(QStringLiteral("pickerOption1")));
    screen.screenshot(QStringLiteral("project-picker-search"));
    // Typing adds to the search, which now reads "birch zzz" and matches nothing. The four
    // Backspaces below take off just this part and bring the single match back.
    screen.type(QStringLiteral("pickerSearch"), QStringLiteral(" zzz"));
    EXPECT_TRUE(screen.visible(QStringLiteral("pickerNoMatches")));
    for (int i = 0; i < 4; ++i) screen.key(Qt::Key_Backspace);
    // The choice is made by keyboard alone, with the search field keeping the text that narrowed
    // the list to one option.
    screen.key(Qt::Key_Down);
    screen.key(Qt::Key_Return);
    EXPECT_FALSE(screen.visible(QStringLiteral("pickerSearch"))) << "choosing closes the list";
    EXPECT_EQ(stateOf("pickerProject"), "Mobile app");
    EXPECT_EQ(stateOf("pickerDetail"), "Development");
    // Escape in the search field closes only the list.
    screen.click(QStringLiteral("pickerButton"));
    // The list opens with an empty search after a choice; a leftover "birch" would hide the other
    // projects.
    EXPECT_EQ(screen.find(QStringLiteral("pickerSearch"))->property("text").toString(), "") << "cleared by the choice";
    screen.key(Qt::Key_Escape);
    EXPECT_FALSE(screen.visible(QStringLiteral("pickerSearch")));
    EXPECT_TRUE(screen.visible(QStringLiteral("notesField")));
}

TEST_P(DayViewScreenTest, StartATimerFromTheNotesField) {
    open();
    // The shell sends this when the popover opens, and the screen answers by focusing the notes
    // field. The keys below depend on that focus.
    bridge.emitEvent("popover-shown");
    screen.settle();
    EXPECT_TRUE(screen.find(QStringLiteral("notesField"))->hasActiveFocus()) << "typing starts a new entry";
    // The field does not use Left at its start or when empty: the key goes on up, and still
    // must not change the day.
    screen.key(Qt::Key_Left);
    EXPECT_EQ(stateOf("dayLabel"), "Today") << "Left in an empty field";
    screen.type(QStringLiteral("notesField"), QStringLiteral("Landing page"));
    // Typing leaves the caret at the end, where Left would merely move it. At 0 the field has no
    // use for the key, which is the case to test.
    screen.find(QStringLiteral("notesField"))->setProperty("cursorPosition", 0);
    screen.key(Qt::Key_Left);
    EXPECT_EQ(stateOf("dayLabel"), "Today") << "Left with the caret at 0";
    screen.key(Qt::Key_Right);
    EXPECT_EQ(screen.find(QStringLiteral("notesField"))->property("cursorPosition").toInt(), 1)
        << "Right moves the caret";
    // Return submits the form from the notes field. With no duration entered, that starts a timer.
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(screen.visible(QStringLiteral("timerCard")));
    EXPECT_EQ(stateOf("timerProject"), "Website");
    EXPECT_EQ(stateOf("timerNotes"), "Landing page");
    EXPECT_EQ(stateOf("timerElapsed"), "0:00");
    // Only the clock moves, no command is sent: the elapsed time is worked out from the start time
    // and now, so 75 minutes later it reads 1:15.
    store.setNow(kNow + 75 * kMinute);
    screen.settle();
    EXPECT_EQ(stateOf("timerElapsed"), "1:15");
    // While a timer runs on today, this link stands for adding finished time.
    EXPECT_EQ(stateOf("addTimeLink"), " Add time to today");
    addEntries();
    screen.settle();
    screen.screenshot(QStringLiteral("day-view-running"));
    screen.click(QStringLiteral("stopButton"));
    EXPECT_FALSE(screen.visible(QStringLiteral("timerCard")));
    // Stopping must also reach the shell: the last report carries a null timer, without which the
    // shell would go on showing a running one.
    EXPECT_TRUE(bridge.argsOf("set_timer").back()["timer"].is_null());
}

TEST_P(DayViewScreenTest, EntryRowsAndTheEditorWithTheKeyboard) {
    addEntries();
    open();
    EXPECT_EQ(stateOf("entryDuration-e1"), "1:30");
    EXPECT_EQ(stateOf("entryLock-e2"), "Invoiced");
    EXPECT_FALSE(screen.visible(QStringLiteral("timerAction-e2"))) << "a locked entry of today has no continue";
    EXPECT_EQ(stateOf("dayTotal"), "2:15");
    screen.screenshot(QStringLiteral("day-view-entries"));
    // The click must have no effect, because invoiced time can't be edited.
    screen.click(QStringLiteral("entryRow-e2"));
    EXPECT_FALSE(screen.visible(QStringLiteral("editorSave"))) << "a locked entry does not open";
    // Focus is set directly so that Return acts on this row and not on the form, where it would
    // submit.
    screen.find(QStringLiteral("entryRow-e1"))->forceActiveFocus();
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(screen.visible(QStringLiteral("editorSave")));
    EXPECT_EQ(screen.find(QStringLiteral("editorDuration"))->property("text").toString(), "1:30");
    screen.screenshot(QStringLiteral("entry-editor"));
    // The field already holds 1:30 and typing adds to it, so it is emptied first. The new 0:45 is
    // saved as 2700 seconds.
    screen.find(QStringLiteral("editorDuration"))->setProperty("text", QString());
    screen.type(QStringLiteral("editorDuration"), QStringLiteral("0:45"));
    screen.key(Qt::Key_Return);
    EXPECT_FALSE(screen.visible(QStringLiteral("editorSave"))) << "an accepted save closes the editor";
    // The patch holds just the changed field. The expected version lets the store tell whether the
    // entry has changed since the editor opened.
    EXPECT_EQ(
        store.commands.back(),
        (json{{"type", "edit"}, {"entryId", "e1"}, {"expectedVersion", 3}, {"patch", {{"durationSeconds", 2700}}}}));
    EXPECT_EQ(stateOf("entryDuration-e1"), "0:45");
}

// The scene rectangle of a visible item.
QRectF sceneRect(QQuickItem* item) { return item ? QRectF(item->mapToScene(QPointF(0, 0)), item->size()) : QRectF(); }

// Durations line up whether or not a row has a button after them, and a long project name and
// a long task type share the line instead of the task type pushing the project out.
TEST_P(DayViewScreenTest, RowsKeepTheirDurationColumnAndShareALongLine) {
    // Both names are too long for one line, so project and task type have to compete for the
    // width.
    store.changeBootstrap([](json& b) {
        b["tasks"].push_back({{"id", "t3"}, {"name", "Quarterly accessibility review and fixes"}});
        b["projects"].push_back({{"id", "p3"},
                                 {"name", "Northwind brand guidelines refresh"},
                                 {"color", "#8b5cf6"},
                                 {"archived", false},
                                 {"tasks", json::array({{{"taskId", "t3"}, {"billable", false}}})}});
    });
    addEntries();
    auto longNames = sampleEntry("e3", kToday, 600);
    longNames.projectId = "p3";
    longNames.taskId = "t3";
    longNames.createdAt = 3;
    store.put(longNames);
    open();
    const QRectF withButton = sceneRect(screen.find(QStringLiteral("entryDuration-e1")));
    const QRectF locked = sceneRect(screen.find(QStringLiteral("entryDuration-e2")));
    ASSERT_FALSE(screen.visible(QStringLiteral("timerAction-e2")));
    // The right edges are compared, not the left ones, because the column is aligned on the side
    // where the button would follow.
    EXPECT_DOUBLE_EQ(locked.right(), withButton.right()) << "one column of durations";

    auto* project = screen.find(QStringLiteral("entryProject-e3"));
    auto* task = screen.find(QStringLiteral("entryTask-e3"));
    ASSERT_TRUE(project && task);
    const double line = project->width() + task->width();
    EXPECT_GE(project->width(), line / 2) << "the project keeps at least half the line";
    // The implicit width is what the full text would need; a smaller actual width means that it is
    // shortened.
    EXPECT_LT(task->width(), task->implicitWidth()) << "the task type is cut too";
    // The form's picker shows the same pair (the last tracked): its names stop before the chevron.
    const QRectF detail = sceneRect(screen.find(QStringLiteral("pickerDetail")));
    const QRectF picker = sceneRect(screen.find(QStringLiteral("pickerButton")));
    // The detail text must end at least 22 pixels before the button's right edge. With that edge
    // at 300, it may reach 278.
    EXPECT_LE(detail.right(), picker.right() - 8 - 14) << "clear of the chevron";
    screen.screenshot(QStringLiteral("day-view-columns"));
}

TEST_P(DayViewScreenTest, FooterNavigation) {
    open();
    screen.click(QStringLiteral("previousDay"));
    EXPECT_EQ(stateOf("dayLabel"), "Yesterday");
    EXPECT_EQ(stateOf("nothingTracked"), "Nothing tracked yesterday yet.");
    // Away from today the form warns which day a new timer would be counted on.
    EXPECT_EQ(stateOf("formHint"), "The timer counts toward yesterday.");
    ASSERT_TRUE(screen.visible(QStringLiteral("todayButton")));
    screen.screenshot(QStringLiteral("day-view-yesterday"));
    // Left changes the day only when no text field keeps the key to itself, so focus moves from
    // the form to the list first.
    screen.find(QStringLiteral("entryList"))->forceActiveFocus();
    screen.key(Qt::Key_Left);
    EXPECT_EQ(stateOf("dayLabel"), "Mon 2 Mar");
    screen.click(QStringLiteral("todayButton"));
    EXPECT_EQ(stateOf("dayLabel"), "Today");
    EXPECT_EQ(accessibleName(screen.find(QStringLiteral("chooseDay"))), "Choose day");
    EXPECT_EQ(accessibleName(screen.find(QStringLiteral("previousDay"))), "Previous day");
}

TEST_P(DayViewScreenTest, IdlePrompt) {
    auto running = sampleEntry("r", kToday, 600);
    // 600 stored seconds and an hour on the clock make 70 minutes. Taking off the 40 minutes away
    // leaves 30, the 1800 seconds expected at the end.
    running.timerStartedAt = kNow - 60 * kMinute;
    store.put(running);
    open();
    // The two values must agree: 2400 seconds are the 40 minutes since awaySinceMs.
    bridge.emitEvent("idle-returned", {{"awaySinceMs", kNow - 40 * kMinute}, {"awaySeconds", 2400}});
    screen.settle();
    ASSERT_TRUE(screen.visible(QStringLiteral("idlePrompt")));
    EXPECT_EQ(stateOf("idleTitle"), "You left the timer running");
    EXPECT_TRUE(stateOf("idleContinue").startsWith("Continue anyway (keep 0:40)"));
    // The stop button has the focus as soon as the prompt opens, so the Space below presses it
    // without a click.
    EXPECT_TRUE(screen.find(QStringLiteral("idleStop"))->hasActiveFocus());
    screen.screenshot(QStringLiteral("idle-prompt"));
    screen.key(Qt::Key_Space);
    EXPECT_FALSE(screen.visible(QStringLiteral("idlePrompt")));
    // This is the stored result after both the stop and the edit. A stop alone would have left
    // 4200 seconds.
    EXPECT_EQ(store.entries().find("r")->accumulatedSeconds, 1800);
}

TEST_P(DayViewScreenTest, AccessibleNamesAndRoles) {
    auto yesterday = sampleEntry("y", "2026-03-03", 600);
    // The entry belongs to 3 March although its timer started ten minutes ago. The day it counts
    // toward, not the start time, makes the card show the link to yesterday.
    yesterday.timerStartedAt = kNow - 10 * kMinute;
    store.put(yesterday);
    addEntries();
    open();
    EXPECT_EQ(accessibleRole(screen.find(QStringLiteral("entryRow-e1"))), QAccessible::Button);
    EXPECT_NE(accessibleRole(screen.find(QStringLiteral("entryRow-e2"))), QAccessible::Button)
        << "a locked row opens nothing";
    EXPECT_EQ(accessibleName(screen.find(QStringLiteral("addTimeLink"))), "Add time to today") << "no leading space";
    // The "On {day}" link of a timer started yesterday is a button the keyboard reaches.
    auto* onDay = screen.find(QStringLiteral("timerOnDay"));
    ASSERT_NE(onDay, nullptr);
    EXPECT_EQ(accessibleRole(onDay), QAccessible::Button);
    EXPECT_EQ(accessibleName(onDay), "On Yesterday");
    // Reachable by Tab, not just focusable from code as in the next line.
    EXPECT_TRUE(onDay->activeFocusOnTab());
    onDay->forceActiveFocus();
    screen.key(Qt::Key_Return);
    EXPECT_EQ(stateOf("dayLabel"), "Yesterday");
    // The row's stop button draws a solid square, as the timer card does.
    EXPECT_TRUE(screen.visible(QStringLiteral("stopSquare")));
    screen.screenshot(QStringLiteral("day-view-on-yesterday"));
}

TEST_P(DayViewScreenTest, StartButtonAndPickerRowsInTheirLook) {
    // A project with an empty client name and a short project name, to see how a picker row looks
    // when the client part is missing.
    store.changeBootstrap([](json& b) {
        b["projects"].push_back({{"id", "p3"},
                                 {"name", "Internal"},
                                 {"clientName", ""},
                                 {"color", "#10b981"},
                                 {"archived", false},
                                 {"tasks", json::array({{{"taskId", "t1"}, {"billable", false}}})}});
    });
    open();
    auto* submit = screen.find(QStringLiteral("submitButton"));
    EXPECT_EQ(accessibleName(submit), "Start");
    // The icon is found by its image source and not by an object name; the source also tells
    // whether the solid form was asked for.
    auto* icon =
        descendant(submit, [](QQuickItem* i) { return i->property("source").toString().contains("icon/play"); });
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->property("source").toString().contains("fill=1")) << "a solid play icon";
    screen.click(QStringLiteral("pickerButton"));
    screen.type(QStringLiteral("pickerSearch"), QStringLiteral("internal"));
    auto* option = screen.find(QStringLiteral("pickerOption0"));
    ASSERT_NE(option, nullptr);
    // The search stays inside this option, since the parts of a row are not numbered and other
    // rows may hold items of the same name.
    auto* name = descendant(option, [](QQuickItem* i) { return i->objectName() == "pickerOptionProject"; });
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), "Internal");
    // Points are turned into pixels, at 72 points to the inch, so the check holds at any screen
    // density: 9.375 points at 96 dots per inch are 12.5 pixels.
    EXPECT_NEAR(name->property("font").value<QFont>().pointSizeF() * screen.window().screen()->logicalDotsPerInchY() /
                    72,
                12.5, 0.01);
    EXPECT_TRUE(descendant(option, [](QQuickItem* i) {
        return i->objectName() == "pickerOptionSeparator" && i->isVisible();
    })) << "a task name without a client still has its separator";
}

// A day of thousands of entries: the list creates the rows it shows (and a few around them)
// as they come into view, never the whole day at once.
TEST_P(DayViewScreenTest, ALongDayCreatesOnlyTheRowsInViewAndReusesThem) {
    // The screen opens on an empty day, so that the watch below is in place before the first row
    // is created.
    open();
    auto* list = screen.find(QStringLiteral("entryList"));
    ASSERT_NE(list, nullptr);
    // The list places its rows under this inner item, not under itself, so this is where living
    // rows are counted.
    auto* rows = list->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(rows, nullptr);
    qsizetype peak = 0;
    // Keeps the highest count ever reached. A count taken after settling would miss rows that were
    // created in bulk and removed again.
    const auto watch =
        QObject::connect(rows, &QQuickItem::childrenChanged, [&] { peak = std::max(peak, rows->childItems().size()); });
    std::vector<TimeEntry> day;
    for (int i = 0; i < 2500; ++i) {
        auto entry = sampleEntry("e" + std::to_string(i), kToday, 600);
        entry.createdAt = i;
        // Every third entry is locked, so a reused row often has to change between the locked and
        // the open look.
        if (i % 3 == 0) entry.lockedReason = "approved";
        day.push_back(entry);
    }
    store.putAll(day);
    screen.settle();
    EXPECT_TRUE(screen.visible(QStringLiteral("entryRow-e2499"))) << "the newest entry on top";
    EXPECT_LT(peak, 40) << "rows alive at once, out of 2500";
    // Scrolled through a few hundred rows, the rows scrolled away serve the ones coming in.
    int destroyed = 0;
    // The marker property makes sure that a row still alive in the next round is connected only
    // once; otherwise its end would be counted several times.
    const auto countEnds = [&] {
        for (QQuickItem* child : rows->childItems())
            if (!child->property("countedEnd").toBool()) {
                child->setProperty("countedEnd", true);
                QObject::connect(child, &QObject::destroyed, [&] { ++destroyed; });
            }
    };
    // Steps of 15 rows up to row 300, 21 positions in all, bring in new rows while others scroll
    // away. Counting starts anew at the top of each round, to take in rows made in the round
    // before.
    for (int index = 0; index <= 300; index += 15) {
        countEnds();
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 1));
        screen.settle();
        // Objects released with deleteLater wait for the event loop. Sending those events now
        // makes a destroyed row show in the count instead of staying unnoticed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // rows let go of
    }
    EXPECT_EQ(destroyed, 0) << "rows were made anew instead of reused";
    // The newest entry, e2499, is at index 0, so index 300 holds e2199. Finding it by name proves
    // that a reused row took on its new entry.
    EXPECT_TRUE(screen.visible(QStringLiteral("entryRow-e2199"))) << "row 300 from the top shows its own entry";
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    screen.settle();
    EXPECT_TRUE(screen.visible(QStringLiteral("entryRow-e0"))) << "the oldest, created when scrolled to";
    EXPECT_LT(peak, 40);
    // The last row shows its own 600 seconds, so it was filled properly and not merely created.
    EXPECT_EQ(stateOf("entryDuration-e0"), "0:10");
    // The screen outlives this test body, while the watch writes to the local peak, so it is ended
    // here.
    QObject::disconnect(watch);
}

// Runs each test twice and puts "light" or "dark" in its name, so a failure shows its palette.
INSTANTIATE_TEST_SUITE_P(Palettes, DayViewScreenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "dark" : "light"; });

} // namespace
} // namespace wrenfold::uitest
