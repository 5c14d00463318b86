// The entry form's work-item suggestions and linked line, loaded offscreen in the day view,
// driven with keys and clicks, with screenshots in the light and the dark palette.
#include "tests/support/FakeShellBridge.h"
#include "tests/ui/ScreenHarness.h"
#include "tests/ui/day/FakeDayStore.h"
#include "tests/ui/workitems/FakeWorkItemSource.h"
#include "ui/day/DayViewModel.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace wrenfold::uitest {
namespace {

using nlohmann::json;
using test::FakeDayStore;
using test::FakeShellBridge;
using test::workItemJson;
using test::workItemsAnswer;
using ui::DayViewModel;

constexpr auto kScreen = "qrc:/wrenfold/ui/day/DayView.qml";
constexpr std::int64_t kNow = 1'772'618'400'000; // 2026-03-04 11:00 in Copenhagen

QAccessibleInterface* accessible(QQuickItem* item) {
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}
QString accessibleName(QQuickItem* item) {
    auto* face = accessible(item);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no accessible interface>");
}
QAccessible::Role accessibleRole(QQuickItem* item) {
    auto* face = accessible(item);
    return face ? face->role() : QAccessible::NoRole;
}

class WorkItemScreenTest : public ::testing::TestWithParam<bool> {
protected:
    WorkItemScreenTest() {
        store.changeBootstrap([](json& b) {
            b["projects"].push_back({{"id", "p2"},
                                     {"name", "Mobile app"},
                                     {"clientName", "Birch & Co"},
                                     {"color", "#f59e0b"},
                                     {"archived", false},
                                     {"tasks", json::array({{{"taskId", "t2"}, {"billable", true}}})}});
        });
    }
    void open() {
        view = std::make_unique<DayViewModel>(store, shell);
        ASSERT_TRUE(
            screen.load(QString::fromLatin1(kScreen), {{QStringLiteral("view"), QVariant::fromValue(view.get())}}));
        ASSERT_FALSE(store.workItemSource.fetches.empty()) << "the form loads its work items";
        ASSERT_TRUE(store.workItemSource.answerLast(workItemsAnswer({
            workItemJson("w12", 12, "Fix login redirect", "in_progress", {"u1"}, 1, "p2"),
            workItemJson("w7", 7, "Write release notes", "review", {"u1"}, 2, "p1"),
            workItemJson("w9", 9, "Reconcile the quarterly invoices with the accounting export before Friday", "todo",
                         {"u1"}, 3),
            workItemJson("w120", 120, "Update pricing page", "todo", {"u2"}, 4),
            workItemJson("w5", 5, "Set up CI", "done", {"u1"}, 0),
        })));
        screen.settle();
    }
    void focusNotes() {
        screen.click(QStringLiteral("notesField"));
        screen.settle();
    }
    [[nodiscard]] QQuickItem* notes() const { return screen.find(QStringLiteral("notesField")); }
    [[nodiscard]] int shownRows() const {
        int rows = 0;
        while (screen.visible(QStringLiteral("workItemSuggestion%1").arg(rows))) ++rows;
        return rows;
    }
    [[nodiscard]] bool rowActive(int row) const {
        auto* item = screen.find(QStringLiteral("workItemSuggestion%1").arg(row));
        return item && item->property("active").toBool();
    }

    FakeDayStore store{kNow};
    FakeShellBridge bridge;
    ShellApi shell{bridge};
    std::unique_ptr<DayViewModel> view;
    ScreenHarness screen{GetParam()};
};

TEST_P(WorkItemScreenTest, FocusedNotesListTheUsersOpenItems) {
    open();
    EXPECT_FALSE(screen.visible(QStringLiteral("workItemSuggestions"))) << "not before the notes have the keyboard";
    focusNotes();
    ASSERT_TRUE(screen.visible(QStringLiteral("workItemSuggestions")));
    EXPECT_EQ(accessibleName(screen.find(QStringLiteral("workItemSuggestions"))), "Tasks");
    EXPECT_EQ(accessibleRole(screen.find(QStringLiteral("workItemSuggestions"))), QAccessible::List);
    EXPECT_EQ(shownRows(), 3) << "the user's own open items; done and others' are not offered";
    const auto titles = screen.findAll(QStringLiteral("workItemSuggestionTitle"));
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[0]->property("text").toString(), "Fix login redirect");
    EXPECT_FALSE(titles[0]->property("truncated").toBool());
    EXPECT_TRUE(titles[2]->property("truncated").toBool()) << "a long title is cut with an ellipsis";
    EXPECT_EQ(accessibleName(screen.find(QStringLiteral("workItemSuggestion0"))), "#12 Fix login redirect");

    EXPECT_FALSE(rowActive(0));
    screen.key(Qt::Key_Down);
    screen.key(Qt::Key_Down);
    EXPECT_TRUE(rowActive(1));
    screen.screenshot(QStringLiteral("work-item-suggestions"));
    // The pointer over another row: that row is the one highlighted, and the one Enter picks.
    auto* third = screen.find(QStringLiteral("workItemSuggestion2"));
    ASSERT_NE(third, nullptr);
    const QPoint centre = third->mapToScene(QPointF(third->width() / 2, third->height() / 2)).toPoint();
    QTest::mouseMove(&screen.window(), centre - QPoint(4, 0));
    QTest::mouseMove(&screen.window(), centre);
    screen.settle();
    int highlighted = 0;
    for (int row = 0; row < shownRows(); ++row) {
        auto* item = screen.find(QStringLiteral("workItemSuggestion%1").arg(row));
        if (item->property("color").value<QColor>().alpha() > 0) ++highlighted;
    }
    EXPECT_EQ(highlighted, 1) << "one highlighted row";
    EXPECT_TRUE(rowActive(2));
    screen.screenshot(QStringLiteral("work-item-suggestions-hover"));
    QTest::mouseMove(&screen.window(), QPoint(5, 5));
    screen.key(Qt::Key_Up);
    screen.key(Qt::Key_Up);
    screen.key(Qt::Key_Up);
    EXPECT_FALSE(rowActive(0)) << "Up from the first row goes back to none";
    EXPECT_TRUE(notes()->hasActiveFocus());

    screen.type(QStringLiteral("notesField"), QStringLiteral("#12"));
    EXPECT_EQ(shownRows(), 2) << "typed words search every open item";
    screen.type(QStringLiteral("notesField"), QStringLiteral("x"));
    EXPECT_FALSE(screen.visible(QStringLiteral("workItemSuggestions"))) << "nothing matches: no list";
}

TEST_P(WorkItemScreenTest, PickingWithTheKeyboardLinksAndShowsTheLinkedLine) {
    open();
    focusNotes();
    screen.type(QStringLiteral("notesField"), QStringLiteral("login"));
    screen.key(Qt::Key_Down);
    screen.key(Qt::Key_Return);
    EXPECT_TRUE(store.commands.empty()) << "Enter on an active row picks and does not submit";
    ASSERT_TRUE(screen.visible(QStringLiteral("linkedWorkItem")));
    EXPECT_FALSE(screen.visible(QStringLiteral("workItemSuggestions")));
    EXPECT_EQ(screen.text(QStringLiteral("workItemBadgeText")), "#12");
    EXPECT_EQ(screen.text(QStringLiteral("linkedWorkItemText")), "Tracking on this task");
    EXPECT_EQ(accessibleName(screen.find(QStringLiteral("unlinkWorkItemButton"))), "Unlink task");
    EXPECT_EQ(notes()->property("text").toString(), "Fix login redirect");
    EXPECT_EQ(notes()->property("placeholderText").toString(), "Add a note");
    EXPECT_EQ(screen.text(QStringLiteral("pickerProject")), "Mobile app") << "the item's project";
    screen.screenshot(QStringLiteral("work-item-linked"));

    screen.click(QStringLiteral("unlinkWorkItemButton"));
    EXPECT_FALSE(screen.visible(QStringLiteral("linkedWorkItem")));
    EXPECT_EQ(notes()->property("text").toString(), "Fix login redirect") << "unlinking keeps the notes";
    EXPECT_EQ(notes()->property("placeholderText").toString(), "What are you working on?");
}

TEST_P(WorkItemScreenTest, AClickedRowLinksWithoutTakingTheKeyboardAndEnterStartsTheTimer) {
    open();
    focusNotes();
    screen.click(QStringLiteral("workItemSuggestion1"));
    EXPECT_TRUE(notes()->hasActiveFocus()) << "rows never take the keyboard";
    ASSERT_TRUE(screen.visible(QStringLiteral("linkedWorkItem")));
    EXPECT_EQ(screen.text(QStringLiteral("workItemBadgeText")), "#7");
    screen.type(QStringLiteral("notesField"), QStringLiteral(" draft"));
    screen.key(Qt::Key_Return);
    ASSERT_EQ(store.commands.size(), 1u);
    EXPECT_EQ(store.commands[0]["type"], "start");
    EXPECT_EQ(store.commands[0]["workItemId"], "w7");
    EXPECT_EQ(store.commands[0]["notes"], "Write release notes draft");
    EXPECT_TRUE(screen.visible(QStringLiteral("timerCard")));
}

TEST_P(WorkItemScreenTest, EnterWithoutAnActiveRowStartsTheTimerWithTheTypedNote) {
    open();
    focusNotes();
    screen.type(QStringLiteral("notesField"), QStringLiteral("release"));
    ASSERT_TRUE(screen.visible(QStringLiteral("workItemSuggestions")));
    screen.key(Qt::Key_Return);
    ASSERT_EQ(store.commands.size(), 1u);
    EXPECT_EQ(store.commands[0]["notes"], "release");
    EXPECT_EQ(store.commands[0]["workItemId"], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Palettes, WorkItemScreenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "dark" : "light"; });

} // namespace
} // namespace wrenfold::uitest
