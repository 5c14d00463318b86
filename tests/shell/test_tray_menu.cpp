/*
 * Drives the tray menu through its actions and real key presses and checks what comes out at the
 * other end. A choice travels from a QAction to the event hub, the popover window, the URL
 * launcher or the login item. The fixture keeps hub events as text lines and launched URLs in a
 * list, so the tests compare order as well as content. Hub events are waited for through the event
 * loop, while check marks, launches and the popover's visibility are read straight after the
 * trigger.
 */
#include "shell/AppState.h"
#include "shell/bridge/EventHub.h"
#include "shell/bridge/UrlOpener.h"
#include "shell/platform/XdgAutostart.h"
#include "shell/popover/Popover.h"
#include "shell/tray/TrayMenu.h"

#include "tests/shell/platform/FakeLoginItem.h"
#include "tests/support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace wrenfold {
namespace {

// The menu takes references to the state, hub, popover and opener, so those members have to stay
// declared above it: C++ builds members in declaration order.
class TrayMenuTest : public ::testing::Test {
protected:
    TrayMenuTest() {
        // Both event names feed one list, so a test can see how a popover-shown falls between two
        // tray-action events. A payload is dumped as JSON: the string stop is kept with its
        // quotes, and an empty payload reads as null.
        for (const char* name : {"tray-action", "popover-shown"})
            subscriptions.push_back(events.listen(name, [this, name](const nlohmann::json& payload) {
                seen.push_back(std::string(name) + " " + payload.dump());
            }));
    }

    // Finds an action by its object name, not its text. findChild gives null for an unknown id,
    // and the tests dereference the result directly, so a renamed id crashes the test instead of
    // failing an expectation.
    QAction* item(const char* id) { return menu.menu().findChild<QAction*>(QString::fromLatin1(id)); }

    AppState state;
    EventHub events;
    PlacementStore placement{QString()};
    Popover popover{state, placement, events};
    std::vector<QUrl> launched;
    // Records the URL and reports success, so no browser starts during the tests.
    UrlOpener opener{[this](const QUrl& url) {
        launched.push_back(url);
        return true;
    }};
    TrayMenu menu{state, events, popover, opener, true};
    std::vector<Subscription> subscriptions;
    std::vector<std::string> seen;
};

struct Row {
    const char* id; // empty for a separator
    const char* text;
    bool enabled;
    const char* shortcut;
};

// Compares position by position, separators included. The size check must be fatal because the
// loop indexes rows by the action's position; being fatal, it leaves this helper but not the test
// that called it.
void expectRows(QMenu& menu, const std::vector<Row>& rows) {
    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(rows.size()));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const auto& row = rows[static_cast<std::size_t>(i)];
        const auto* action = actions[i];
        // An empty id marks a separator, and the row's other fields are then not compared.
        if (!*row.id) {
            EXPECT_TRUE(action->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(action->objectName().toStdString(), row.id);
        EXPECT_EQ(action->text().toStdString(), row.text);
        EXPECT_EQ(action->isEnabled(), row.enabled) << row.id;
        EXPECT_EQ(action->shortcut().toString().toStdString(), row.shortcut) << row.id;
    }
}

TEST_F(TrayMenuTest, ItemsInOrderWithTextsStatesAndShortcuts) {
    std::vector<Row> rows = {
        {"stop", "Stop timer", false, "Ctrl+Alt+S"},
        {"continue", "Continue last entry", true, ""},
        {"", "", false, ""},
        {"open", "Open timesheet", true, ""},
        {"", "", false, ""},
        {"autostart", "Launch at login", false, ""}, // no login item service yet
        {"check-updates", "Check for Updates…", true, ""},
        {"", "", false, ""},
        {"quit", "Quit Wrenfold Timer", true, "Ctrl+Q"},
    };
    expectRows(menu.menu(), rows);
    EXPECT_TRUE(item("autostart")->isCheckable());

    // A package build: the same menu without "Check for Updates…".
    TrayMenu packaged{state, events, popover, opener, false};
    // Wrapping the id in a string_view compares characters; a bare comparison of two const char
    // pointers would compare addresses. Nine rows become eight, with the separators on both sides
    // staying.
    std::erase_if(rows, [](const Row& row) { return std::string_view(row.id) == "check-updates"; });
    expectRows(packaged.menu(), rows);
}

TEST_F(TrayMenuTest, ChoicesEmitOpenAndShow) {
    menu.setStopEnabled(true);
    EXPECT_TRUE(item("stop")->isEnabled());
    item("stop")->trigger();
    item("continue")->trigger();
    item("open")->trigger(); // no timesheet URL yet: nothing happens
    state.timesheetUrl.set(std::string(""));
    item("open")->trigger();
    // Four triggers have run but two events are expected, from stop and continue; opening the
    // timesheet emits neither recorded event.
    ASSERT_TRUE(test::processEventsUntil([&] { return seen.size() == 2; }));
    EXPECT_TRUE(launched.empty());

    // Plain http on a host other than this machine is refused by UrlOpener::open but accepted by
    // openWebApp, so this address also shows which of the two rules the menu applies to the
    // timesheet.
    state.timesheetUrl.set(std::string("http://timer.lan/app"));
    item("open")->trigger();
    EXPECT_EQ(launched, std::vector<QUrl>{QUrl("http://timer.lan/app")});

    item("check-updates")->trigger();
    EXPECT_TRUE(popover.window()->isVisible()) << "shown before the action is emitted";
    ASSERT_TRUE(test::processEventsUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"tray-action \"stop\"", "tray-action \"continue\"", "popover-shown null",
                                              "tray-action \"check-updates\""}));
}

TEST_F(TrayMenuTest, ShortcutsShownInTheOpenMenuWork) {
    // Quit produces neither of the events the fixture records, so its signal is watched directly.
    // The spy lives for the whole test, so the final count of 1 also shows that no earlier key
    // press triggered it.
    QSignalSpy quit(item("quit"), &QAction::triggered);
    menu.popUp(QPoint(10, 10));
    ASSERT_TRUE(test::processEventsUntil([&] { return menu.menu().isVisible(); }));
    QTest::keyClick(&menu.menu(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier); // stop is disabled
    QTest::keyClick(&menu.menu(), Qt::Key_X, Qt::ControlModifier);                   // no item has it
    // Lets anything still queued be delivered; without this the empty list could merely mean that
    // an event had not arrived yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(quit.count(), 0);

    menu.setStopEnabled(true);
    menu.popUp(QPoint(10, 10));
    ASSERT_TRUE(test::processEventsUntil([&] { return menu.menu().isVisible(); }));
    QTest::keyClick(&menu.menu(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(test::processEventsUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen, std::vector<std::string>{"tray-action \"stop\""});
    EXPECT_FALSE(menu.menu().isVisible());

    menu.popUp(QPoint(10, 10));
    ASSERT_TRUE(test::processEventsUntil([&] { return menu.menu().isVisible(); }));
    // keyClick delivers the key before it returns and the signal is emitted during that handling,
    // so no wait is needed before the count is read.
    QTest::keyClick(&menu.menu(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);
    EXPECT_FALSE(menu.menu().isVisible());
}

TEST_F(TrayMenuTest, LaunchAtLoginFollowsTheService) {
    test::FakeLoginItem loginItem;
    loginItem.enabled = true;
    menu.setLoginItem(&loginItem);
    EXPECT_TRUE(item("autostart")->isEnabled());
    EXPECT_TRUE(item("autostart")->isChecked());
    item("autostart")->trigger(); // disables
    EXPECT_FALSE(loginItem.enabled);
    EXPECT_FALSE(item("autostart")->isChecked());
    // Triggering a checkable QAction flips its mark by itself, before the handler runs. Here the
    // mark goes from off to on, the service refuses, and the menu has to read the service again to
    // turn it back off.
    loginItem.changesFail = true;
    item("autostart")->trigger(); // asks to enable, which fails: the mark shows the real state
    EXPECT_FALSE(item("autostart")->isChecked());
}

TEST_F(TrayMenuTest, LaunchAtLoginTwiceCreatesAndRemovesTheAutostartEntry) {
    QTemporaryDir dir;
    // The autostart folder does not exist in the fresh temporary directory, so enabling has to
    // create it along with the entry. The path also keeps the test away from the user's real
    // autostart folder.
    const QString entry = dir.filePath("autostart/app.wrenfold.timer.desktop");
    XdgAutostart loginItem(entry, QStringLiteral("Wrenfold Timer"), QStringLiteral("/opt/wrenfold/wrenfold-timer"));
    menu.setLoginItem(&loginItem);
    EXPECT_FALSE(item("autostart")->isChecked());
    item("autostart")->trigger();
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(item("autostart")->isChecked());
    item("autostart")->trigger();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(item("autostart")->isChecked());
}

} // namespace
} // namespace wrenfold
