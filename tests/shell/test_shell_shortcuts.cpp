/*
 * Checks what pressing the shell's global shortcuts sets off: Control-Alt-S sends a tray-action
 * event, Control-Alt-Space calls the popover callback, and a refused combination becomes an error
 * line. The fixture subscribes before a test registers anything and records the effects in its
 * members. Tests press keys on a fake, run the event loop, then read those records.
 */
#include "shell/bridge/EventHub.h"
#include "shell/shortcuts/ShellShortcuts.h"

#include "tests/shell/platform/FakeGlobalShortcuts.h"
#include "tests/support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace wrenfold {
namespace {

class ShellShortcutsTest : public ::testing::Test {
protected:
    ShellShortcutsTest() {
        subscription =
            events.listen("tray-action", [this](const nlohmann::json& payload) { actions.push_back(payload.dump()); });
    }
    void registerAll() {
        registerShellShortcuts(
            shortcuts, events, [this] { ++popoverToggles; },
            [this](const std::string& line) { errors.push_back(line); });
    }
    // Every queued event delivered.
    void deliver() { QCoreApplication::processEvents(); }

    // Declared before subscription, so it is destroyed after it.
    EventHub events;
    test::FakeGlobalShortcuts shortcuts;
    Subscription subscription;
    std::vector<std::string> actions;
    std::vector<std::string> errors;
    int popoverToggles = 0;
};

TEST_F(ShellShortcutsTest, ControlAltSTogglesTheTimerOnKeyDownOnly) {
    registerAll();
    ASSERT_TRUE(shortcuts.press("Control-Alt-S"));
    ASSERT_TRUE(test::processEventsUntil([&] { return !actions.empty(); }));
    ASSERT_TRUE(shortcuts.release("Control-Alt-S"));
    // Gives an action wrongly sent on release the chance to arrive before the comparison.
    deliver();
    // The inner quotes belong to the value: dump() writes a JSON string with its quotes.
    EXPECT_EQ(actions, std::vector<std::string>{"\"toggle\""});
    EXPECT_EQ(popoverToggles, 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ShellShortcutsTest, ControlAltSpaceTogglesThePopoverOnKeyDownOnly) {
    registerAll();
    ASSERT_TRUE(shortcuts.press("Control-Alt-Space"));
    ASSERT_TRUE(shortcuts.release("Control-Alt-Space"));
    // Two presses and one release must give 2; counting the release as well would give 3.
    ASSERT_TRUE(shortcuts.press("Control-Alt-Space"));
    deliver();
    EXPECT_EQ(popoverToggles, 2);
    EXPECT_TRUE(actions.empty());
}

TEST_F(ShellShortcutsTest, ATakenCombinationIsOneLineAndTheOtherStillWorks) {
    // Has to be set before registerAll(), which is where the combination gets refused. The text
    // reappears after the fixed prefix.
    shortcuts.taken["Control-Alt-Space"] = "Control-Alt-Space is already taken by another program";
    registerAll();
    EXPECT_EQ(errors,
              std::vector<std::string>{
                  "could not register a global shortcut: Control-Alt-Space is already taken by another program"});
    EXPECT_FALSE(shortcuts.registered("Control-Alt-Space"));
    ASSERT_TRUE(shortcuts.press("Control-Alt-S"));
    EXPECT_TRUE(test::processEventsUntil([&] { return actions.size() == 1; }));
}

TEST_F(ShellShortcutsTest, BothTakenGivesTwoLines) {
    shortcuts.taken["Control-Alt-S"] = "no display";
    shortcuts.taken["Control-Alt-Space"] = "no display";
    registerAll();
    EXPECT_EQ(errors, (std::vector<std::string>{"could not register a global shortcut: no display",
                                                "could not register a global shortcut: no display"}));
}

} // namespace
} // namespace wrenfold
