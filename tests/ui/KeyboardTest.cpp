#include "tests/ui/PopoverScreens.h"

#include <QAccessible>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace wrenfold::uitest {
namespace {

// A control as the keyboard meets it: its accessible name, or its object name when it has none.
std::string label(QQuickItem* item) {
    if (!item) return "<none>";
    if (auto* face = QAccessible::queryAccessibleInterface(item)) {
        const QString name = face->text(QAccessible::Name);
        if (!name.isEmpty()) return name.toStdString();
    }
    return "#" + item->objectName().toStdString();
}

// The part of the item the user can see: inside the window and every clipping ancestor.
QRectF visiblePart(QQuickItem* item) {
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip()) rect &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
    }
    return rect & QRectF(0, 0, item->window()->width(), item->window()->height());
}

struct Stop {
    std::string name;
    QRect area;   // where its focus ring is drawn
    QImage image; // that area while it has the focus
    bool wholeShown = false;
};

// Every screen reached and worked by keys alone, light and dark: Tab and Shift+Tab walk every
// control in reading order, each with a focus ring that can be seen, and the keys do what the
// screens say.
class KeyboardTest : public ::testing::TestWithParam<bool> {
protected:
    QQuickItem* focused() { return screens.screen.window().activeFocusItem(); }

    // Tabs from the current focus until it comes back: the stops met, in order. Each stop
    // must be wholly in view and look different with the focus than without it.
    std::vector<std::string> tabWalk(const std::string& screenshot) {
        auto& screen = screens.screen;
        if (!focused() || focused() == screen.window().contentItem()) screen.key(Qt::Key_Tab);
        std::vector<Stop> stops;
        QQuickItem* first = focused();
        for (int i = 0; i < 60; ++i) {
            QQuickItem* item = focused();
            if (!item) break;
            const QRectF shown = visiblePart(item);
            const QRectF whole = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const QRect area = whole.adjusted(-3, -3, 3, 3).toAlignedRect() & QRect(0, 0, 360, 520);
            if (i == 1) screen.screenshot(QString::fromStdString(screenshot));
            stops.push_back({label(item), area, screen.window().grabWindow().copy(area),
                             shown.width() >= whole.width() - 0.5 && shown.height() >= whole.height() - 0.5});
            screen.key(Qt::Key_Tab);
            if (focused() == first) break;
        }
        std::vector<std::string> names;
        for (const auto& stop : stops) {
            names.push_back(stop.name);
            EXPECT_TRUE(stop.wholeShown) << stop.name << " is not wholly in view when focused";
        }
        // Back at the first stop, each other stop's area looks different: its ring is gone.
        const QImage now = screen.window().grabWindow();
        for (std::size_t i = 1; i < stops.size(); ++i) {
            // The first stop has the focus again now; the others do not.
            EXPECT_NE(now.copy(stops[i].area), stops[i].image) << stops[i].name << " shows no focus ring";
        }
        return names;
    }
    std::vector<std::string> shiftTabWalk(std::size_t count) {
        std::vector<std::string> names{label(focused())};
        for (std::size_t i = 1; i < count; ++i) {
            screens.screen.key(Qt::Key_Backtab, Qt::ShiftModifier);
            names.push_back(label(focused()));
        }
        return names;
    }
    void expectWalk(const std::vector<std::string>& expected, const std::string& screenshot) {
        const auto forward = tabWalk(screenshot);
        std::string walked;
        for (const auto& name : forward) walked += "\n  \"" + name + "\",";
        EXPECT_EQ(forward, expected) << "walked:" << walked;
        // Shift+Tab goes back the same way.
        std::vector<std::string> backward{expected.front()};
        for (auto it = expected.rbegin(); it != expected.rend() - 1; ++it) backward.push_back(*it);
        EXPECT_EQ(shiftTabWalk(backward.size()), backward);
    }

    PopoverScreens screens{GetParam()};
};

TEST_P(KeyboardTest, SignIn) {
    ASSERT_TRUE(screens.signedOut());
    EXPECT_EQ(label(focused()), "Email") << "the email field takes the first focus";
    expectWalk({"Email", "Password", "Server", "Sign in with SSO"}, "keys-signin");
}

TEST_P(KeyboardTest, DayView) {
    ASSERT_TRUE(screens.dayView());
    screens.bridge.emitEvent("popover-shown", nullptr);
    screens.settleAndDraw();
    EXPECT_EQ(label(focused()), "Notes") << "showing the popover focuses the notes field";
    // The rows, newest first, then the expenses, then the footer; round to the picker.
    expectWalk({"Notes", "Duration (leave empty to start a timer)", "Start", "Website · Design, 0:45",
                "Website · Design, 1:30", "Continue timer", "Train to Leeds, \u20ac\u00a045.50", "Previous day",
                "Choose day", "Next day", "Workspace: Acme", "Add an expense", "Open timesheet", "Sign out",
                "Website · Design · Acme"},
               "keys-day");
    // The calendar by keys: Space opens it on the shown day, the arrows move, Enter picks.
    screens.screen.find(QStringLiteral("chooseDay"))->forceActiveFocus(Qt::TabFocusReason);
    screens.screen.key(Qt::Key_Space);
    screens.screen.key(Qt::Key_Up);
    screens.screen.key(Qt::Key_Right);
    screens.screen.screenshot(QStringLiteral("keys-calendar"));
    screens.screen.key(Qt::Key_Return);
    auto* dayView = screens.screen.find(QStringLiteral("topPanel"))->parentItem()->property("view").value<QObject*>();
    ASSERT_NE(dayView, nullptr);
    EXPECT_EQ(dayView->property("shownDay").toString(), QStringLiteral("2026-02-26")) << "a week back, a day on";
    screens.screen.find(QStringLiteral("todayButton"))->forceActiveFocus(Qt::TabFocusReason);
    screens.screen.key(Qt::Key_Space);
    // Left and Right change the day outside text fields.
    screens.screen.find(QStringLiteral("nextDay"))->forceActiveFocus(Qt::TabFocusReason);
    screens.screen.key(Qt::Key_Left);
    EXPECT_EQ(screens.screen.text("dayLabel"), QStringLiteral("Yesterday"));
    screens.screen.key(Qt::Key_Right);
    EXPECT_EQ(screens.screen.text("dayLabel"), QStringLiteral("Today"));
}

TEST_P(KeyboardTest, EntryEditor) {
    ASSERT_TRUE(screens.dayView());
    auto* row = screens.screen.find(QStringLiteral("entryRow-e1"));
    ASSERT_NE(row, nullptr);
    row->forceActiveFocus();
    screens.screen.key(Qt::Key_Return);
    EXPECT_TRUE(screens.screen.visible("entryEditorLoader-e1")) << "Enter on a row opens its editor";
    // The editor's fields come right after its row and the row's button.
    expectWalk({"Duration",
                "Notes",
                "Delete",
                "Expense",
                "Cancel",
                "Save",
                "Train to Leeds, \u20ac\u00a045.50",
                "Previous day",
                "Choose day",
                "Next day",
                "Workspace: Acme",
                "Add an expense",
                "Open timesheet",
                "Sign out",
                "Website · Design · Acme",
                "Notes",
                "Duration (leave empty to start a timer)",
                "Start",
                "Website · Design, 0:45",
                "Website · Design, 1:30",
                "Continue timer",
                "Website · Design · Acme",
                "Date"},
               "keys-entry-editor");
    screens.screen.key(Qt::Key_Escape);
    EXPECT_FALSE(screens.screen.visible("entryEditorLoader-e1")) << "Escape closes the editor";
}

TEST_P(KeyboardTest, WorkspaceMenu) {
    ASSERT_TRUE(screens.dayView());
    auto* button = screens.screen.find(QStringLiteral("workspaceButton"));
    ASSERT_NE(button, nullptr);
    button->forceActiveFocus();
    screens.screen.key(Qt::Key_Space);
    ASSERT_TRUE(screens.screen.visible("workspaceMenu")) << "Space opens the menu";
    // The menu's rows follow the footer's last control.
    expectWalk({"Workspace: Acme", "Add an expense", "Open timesheet", "Sign out", "Acme, Owner",
                "Northwind Studio, Member", "Website · Design · Acme", "Notes",
                "Duration (leave empty to start a timer)", "Start", "Website · Design, 0:45", "Website · Design, 1:30",
                "Continue timer", "Train to Leeds, \u20ac\u00a045.50", "Previous day", "Choose day", "Next day"},
               "keys-workspace-menu");
    screens.screen.find(QStringLiteral("workspaceRow-w2"))->forceActiveFocus(Qt::TabFocusReason);
    screens.screen.key(Qt::Key_Space);
    ASSERT_EQ(screens.workspace().switches.size(), 1U) << "Space on a row chooses it";
    EXPECT_EQ(screens.workspace().switches[0].workspaceId, "w2");
}

TEST_P(KeyboardTest, NewExpense) {
    ASSERT_TRUE(screens.expenseEditor("new"));
    EXPECT_EQ(label(focused()), "Amount");
    // Only the editor: what it covers is out of reach.
    expectWalk({"Amount", "Date", "Category", "#chip-Travel", "#chip-Taxi", "#chip-Meals", "Notes", "Attach receipt",
                "Cancel", "Add expense", "Back", "Operations", "Link a task (optional)"},
               "keys-expense-new");
    screens.screen.find(QStringLiteral("chip-Taxi"))->forceActiveFocus(Qt::TabFocusReason);
    screens.screen.key(Qt::Key_Space);
    EXPECT_EQ(screens.screen.text("expenseCategory"), QStringLiteral("Taxi")) << "Space takes a chip";
    screens.screen.key(Qt::Key_Escape);
    EXPECT_FALSE(screens.screen.visible("expenseEditor")) << "Escape closes the editor";
    EXPECT_TRUE(screens.screen.visible("entryList")) << "and the day view is back";
}

TEST_P(KeyboardTest, ExistingExpense) {
    ASSERT_TRUE(screens.expenseEditor("existing"));
    expectWalk({"Amount", "Date", "Category", "Notes", "#billableBox", "Open on the web", "Replace",
                "Remove the receipt", "Delete", "Cancel", "Save", "Back", "Website", "Link a task (optional)"},
               "keys-expense-existing");
    screens.screen.find(QStringLiteral("billableBox"))->forceActiveFocus(Qt::TabFocusReason);
    screens.screen.key(Qt::Key_Space);
    EXPECT_FALSE(screens.screen.find(QStringLiteral("billableBox"))->property("checked").toBool())
        << "Space unticks the billable box";
}

// A read-only or invoiced expense: its fields are disabled, so the keys go to the ways out
// (and to the receipt's web link, when it is usable).
class ReadOnlyKeyboardTest : public KeyboardTest {
protected:
    void walkReadOnly(const char* kind) {
        ASSERT_TRUE(screens.expenseEditor(kind));
        EXPECT_EQ(label(focused()), "Back");
        std::vector<std::string> expected{"Back"};
        auto* web = screens.screen.find(QStringLiteral("openReceiptOnWeb"));
        if (web && web->isEnabled()) expected.emplace_back("Open on the web");
        expected.emplace_back("Close");
        expectWalk(expected, std::string("keys-expense-") + kind);
    }
};

TEST_P(ReadOnlyKeyboardTest, ReadOnlyExpense) { walkReadOnly("read-only"); }
TEST_P(ReadOnlyKeyboardTest, InvoicedExpense) { walkReadOnly("invoiced"); }

TEST_P(KeyboardTest, UpdateBannerAndOverlay) {
    ASSERT_TRUE(screens.signedOut());
    screens.offerUpdate(false);
    // The banner's buttons sit above the sign-in form: one round, in reading order.
    expectWalk({"Email", "Password", "Server", "Sign in with SSO", "Restart to update", "Later"}, "keys-update-banner");
    screens.offerUpdate(true);
    expectWalk({"Update now"}, "keys-update-required");
}

TEST_P(KeyboardTest, IdlePrompt) {
    ASSERT_TRUE(screens.dayView());
    screens.idleReturn();
    const std::string time = "09:20\u202fAM";
    // Modal: Tab goes round its three choices and never under it.
    expectWalk(
        {"Go back to " + time + " and stop", "Go back to " + time + " and keep going", "Continue anyway (keep 0:40)"},
        "keys-idle-prompt");
    screens.screen.key(Qt::Key_Backtab, Qt::ShiftModifier);
    screens.screen.key(Qt::Key_Space);
    EXPECT_FALSE(screens.screen.visible("idlePrompt")) << "Space answers with the focused choice";
}

} // namespace

const auto themeName = [](const ::testing::TestParamInfo<bool>& theme) { return theme.param ? "dark" : "light"; };
INSTANTIATE_TEST_SUITE_P(Themes, KeyboardTest, ::testing::Values(false, true), themeName);
INSTANTIATE_TEST_SUITE_P(Themes, ReadOnlyKeyboardTest, ::testing::Values(false, true), themeName);

} // namespace wrenfold::uitest
