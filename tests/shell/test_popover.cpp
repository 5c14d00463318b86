/*
 * Runs the popover with real Qt windows and checks when it shows, hides and moves, and what it
 * tells its listeners. Tests act through the command registry or call the popover directly, then
 * look at the window, the shared AppState, the saved placement and the events. Events are
 * collected through the event loop, so a test waits for them before comparing. The time of the
 * last hide and the hold-open flag live in AppState, where a test can set them to reach a state
 * without waiting for it.
 */
#include "shell/AppState.h"
#include "shell/bridge/EventHub.h"
#include "shell/bridge/ShellCommands.h"
#include "shell/popover/PlacementFile.h"
#include "shell/popover/Popover.h"

#include "tests/support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QWindow>

#include <chrono>
#include <vector>

namespace wrenfold {
namespace {

class PopoverTest : public ::testing::Test {
protected:
    PopoverTest() {
        registerPopoverCommands(registry, popover);
        // Name and payload are kept as one string, so one comparison covers both order and
        // content. The name is captured by value and points to a literal, so it stays valid after
        // the loop.
        for (const char* name : {"popover-detached", "popover-shown"})
            subscriptions.push_back(events.listen(name, [this, name](const nlohmann::json& payload) {
                seen.push_back(std::string(name) + " " + payload.dump());
            }));
    }

    // Suits commands that reply before registry.invoke returns, since the reply is stored in a
    // local variable. A command that has not replied by then reads as the failure "no answer".
    BridgeAnswer invoke(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        BridgeAnswer got = BridgeAnswer::failure("no answer");
        registry.invoke(command, args, CommandReply([&](BridgeAnswer a) { got = std::move(a); }));
        return got;
    }
    // The count is the total since the test began, not the number of new events: after a show
    // brought two, waiting for one more means asking for 3.
    bool waitForEvents(std::size_t count) {
        return test::processEventsUntil([&] { return seen.size() >= count; });
    }

    // The order of these members matters: placement takes its path from dir, and popover works on
    // state, placement and events, which must exist before it and outlive it.
    QTemporaryDir dir;
    AppState state;
    EventHub events;
    PlacementStore placement{dir.filePath("popover.json")};
    Popover popover{state, placement, events};
    CommandRegistry registry;
    std::vector<Subscription> subscriptions;
    std::vector<std::string> seen;
};

// No content loader is set here, so the window holds the placeholder panel, which is found by its
// object name.
TEST_F(PopoverTest, WithoutScreensThePlaceholderSaysWhy) {
    popover.setPlaceholderMessage(QStringLiteral("Wrenfold Timer can't open its local data."));
    popover.show();
    auto* panel = popover.window()->contentItem()->findChild<QQuickItem*>(QStringLiteral("placeholderPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->property("message").toString(), QStringLiteral("Wrenfold Timer can't open its local data."));
}

TEST_F(PopoverTest, ShowPlacesThenAnnouncesDetachedBeforeShown) {
    auto* window = popover.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "main");
    EXPECT_FALSE(window->isVisible()) << "created hidden";
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->size(), QSize(360, 520));

    popover.show();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitForEvents(2));
    // The detached state comes first, so a listener already has it when it hears that the popover
    // is shown.
    EXPECT_EQ(seen, (std::vector<std::string>{"popover-detached false", "popover-shown null"}));
    const auto screen = window->screen()->geometry();
    // QRect::right() is one less than left plus width, hence the + 1; 368 is the width of 360 plus
    // the margin of 8.
    EXPECT_EQ(window->position(), QPoint(screen.right() + 1 - 368, screen.top() + 4)) << "8 from the right, 4 down";
}

// Without the guard, a toggle that follows a hide at once, as when one click causes both, would
// bring the popover straight back.
TEST_F(PopoverTest, ToggleGuardKeepsAJustHiddenPopoverClosed) {
    popover.show();
    popover.toggle();
    EXPECT_FALSE(popover.window()->isVisible());
    popover.toggle();
    EXPECT_FALSE(popover.window()->isVisible()) << "within 300 ms of the hide";
    // Moving the recorded hide into the past stands in for waiting; 301 ms is just beyond the
    // guard's 300.
    state.lastHidden.set(std::chrono::steady_clock::now() - std::chrono::milliseconds(301));
    popover.toggle();
    EXPECT_TRUE(popover.window()->isVisible());
    ASSERT_TRUE(invoke("close_popover").ok);
    EXPECT_FALSE(popover.window()->isVisible());
    EXPECT_TRUE(state.lastHidden.get().has_value());
}

// Natively on Wayland a compositor takes the keyboard away for a moment now and then: a loss
// hides the popover only once it has lasted the grace period, and not at all while held open.
TEST_F(PopoverTest, AFocusLossHidesOnlyOnceItHasLastedTheGracePeriod) {
    // Long enough that a loaded machine still sees the popover right after the loss.
    popover.setFocusLossGrace(std::chrono::milliseconds(1000));
    QWindow other;
    other.resize(100, 100);
    popover.show();
    // The popover has to be active first, or there would be no focus to lose.
    ASSERT_TRUE(test::processEventsUntil([&] { return popover.window()->isActive(); }));
    other.show();
    other.requestActivate();
    ASSERT_TRUE(test::processEventsUntil([&] { return other.isActive(); }));
    EXPECT_TRUE(popover.window()->isVisible()) << "not at once";
    EXPECT_TRUE(test::processEventsUntil([&] { return !popover.window()->isVisible(); })) << "once it lasted";

    popover.show();
    ASSERT_TRUE(test::processEventsUntil([&] { return popover.window()->isActive(); }));
    // A grace of 1 ms is short enough to run out during the waits below, so it is holdOpen that
    // keeps the popover visible. With the 1000 ms from above the check could pass without it.
    popover.setFocusLossGrace(std::chrono::milliseconds(1));
    state.holdOpen = true;
    other.requestActivate();
    ASSERT_TRUE(test::processEventsUntil([&] { return other.isActive(); }));
    popover.window()->requestActivate();
    ASSERT_TRUE(test::processEventsUntil([&] { return popover.window()->isActive(); }));
    EXPECT_TRUE(popover.window()->isVisible()) << "held open through the loss";
    state.holdOpen = false;
}

TEST_F(PopoverTest, DetachedStateFollowsSavedPlacementAndAttach) {
    EXPECT_EQ(invoke("popover_detached").value, false);
    // The command answers from the saved placement, so the answer changes before the window has
    // been shown at all.
    placement.save({true, 40, 50});
    EXPECT_EQ(invoke("popover_detached").value, true);

    popover.show();
    EXPECT_EQ(popover.window()->position(), QPoint(40, 50)) << "a detached popover returns to its place";
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(seen.front(), "popover-detached true");

    ASSERT_TRUE(invoke("attach_popover").ok);
    // The first two events come from show(), the third from attaching.
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(seen.back(), "popover-detached false");
    EXPECT_EQ(invoke("popover_detached").value, false);
    // Attaching clears the flag and keeps the coordinates, and the change reaches the file, not
    // just the store's memory.
    EXPECT_EQ(readPlacementFile(placement.filePath()), (SavedPlacement{false, 40, 50}));
}

// Only a JSON boolean is accepted. A string or a missing argument is refused and leaves the flag
// as it was, instead of being read as on or off.
TEST_F(PopoverTest, HoldOpenIsStrictAndSetsTheFlag) {
    EXPECT_FALSE(invoke("hold_open", {{"on", "yes"}}).ok);
    EXPECT_FALSE(invoke("hold_open").ok);
    EXPECT_FALSE(state.holdOpen);
    ASSERT_TRUE(invoke("hold_open", {{"on", true}}).ok);
    EXPECT_TRUE(state.holdOpen);
    ASSERT_TRUE(invoke("hold_open", {{"on", false}}).ok);
    EXPECT_FALSE(state.holdOpen);
}

// A focused field's cursor blinks on a timer even in a hidden window: hidden, no field shows one.
TEST_F(PopoverTest, AFocusedFieldShowsItsCursorOnlyWhileThePopoverShows) {
    QQmlEngine engine;
    QQuickItem* first = nullptr;
    QQuickItem* second = nullptr;
    // The loader runs within warmUp(), which builds the content while the window stays hidden; it
    // hands the two fields out through the captured pointers.
    popover.setContentLoader([&](QQuickWindow& window) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nColumn { TextInput { objectName: 'first'; width: 100; height: 20 }"
                          " TextInput { objectName: 'second'; width: 100; height: 20 } }",
                          QUrl());
        auto* root = qobject_cast<QQuickItem*>(component.create());
        ASSERT_NE(root, nullptr) << component.errorString().toStdString();
        // The two parents do different work: setParent makes the content item the owner that
        // deletes root, while setParentItem puts root into the scene, without which it could not
        // be drawn or take the focus.
        root->setParent(window.contentItem());
        root->setParentItem(window.contentItem());
        first = root->findChild<QQuickItem*>("first");
        second = root->findChild<QQuickItem*>("second");
    });
    popover.warmUp();
    ASSERT_TRUE(first && second);
    const auto cursorShown = [](QQuickItem* item) { return item->property("cursorVisible").toBool(); };

    // A field can have active focus in a hidden window, so focus alone must not decide about the
    // cursor. The field keeps its focus through show and hide while its cursor comes and goes.
    first->forceActiveFocus();
    ASSERT_TRUE(first->hasActiveFocus());
    EXPECT_FALSE(cursorShown(first)) << "focused while hidden (the warm-up)";
    popover.show();
    EXPECT_TRUE(cursorShown(first));
    popover.hide();
    EXPECT_FALSE(cursorShown(first));
    second->forceActiveFocus();
    EXPECT_FALSE(cursorShown(second)) << "the focus moved while hidden";
    popover.show();
    EXPECT_TRUE(cursorShown(second));
    popover.hide();
}

// The last argument is the shadow's width on each side: 360 + 2 * 16 = 392 and 520 + 2 * 16 = 552.
TEST(PopoverShadowTest, ThePanelKeepsItsSizeAndPlaceInsideTheShadow) {
    AppState state;
    EventHub events;
    PlacementStore placement{QString()};
    Popover popover{state, placement, events, 16};
    auto* window = popover.window();
    EXPECT_EQ(window->size(), QSize(392, 552)) << "the window makes room for the shadow";
    popover.show();
    // A QQuickWindow stretches its content item to the whole window on a resize, which would make
    // the panel 392 x 552. Running the events first lets that resize happen before the size is
    // checked.
    QCoreApplication::processEvents();
    auto* panel = window->contentItem();
    EXPECT_EQ(panel->position(), QPointF(16, 16));
    EXPECT_EQ(panel->size(), QSizeF(360, 520)) << "after the window's first resize of its content";
    auto* shadow = panel->findChild<QQuickItem*>(QStringLiteral("popoverShadow"));
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->size(), QSizeF(392, 552));
    // In Qt Quick a child with a negative z is drawn beneath its parent.
    EXPECT_LT(shadow->z(), 0) << "under the screens";
    const auto screen = window->screen()->geometry();
    EXPECT_EQ(window->position() + QPoint(16, 16), QPoint(screen.right() + 1 - 368, screen.top() + 4))
        << "the panel, not the window, sits 8 from the right and 4 down";

    // The point 4, 4 lies within the window but inside the 16 wide shadow, so testing against the
    // window's geometry alone would take it for a press inside.
    popover.pressAnywhere(window->geometry().topLeft() + QPoint(4, 4));
    EXPECT_FALSE(window->isVisible()) << "a press on the shadow is a press outside";
}

// Adds points for pressAnywhere(), which takes a press in screen coordinates. The outside point is
// 20 to the left of and 20 below the window's lower left corner, so it follows the popover
// wherever it was placed.
class PressesElsewhere : public PopoverTest {
protected:
    bool visible() const { return popover.window()->isVisible(); }
    QPoint inside() const { return popover.window()->frameGeometry().center(); }
    QPoint outside() const { return popover.window()->frameGeometry().bottomLeft() + QPoint(-20, 20); }
    // The toggle guard is not what keeps the popover closed below.
    void hiddenLongAgo() { state.lastHidden.set(std::chrono::steady_clock::now() - std::chrono::seconds(1)); }
};

TEST_F(PressesElsewhere, HideTheShownPopoverUnlessInsideIt) {
    std::vector<bool> watching;
    QObject::connect(&popover, &Popover::wantsPressesChanged, [&](bool on) { watching.push_back(on); });
    EXPECT_FALSE(popover.wantsPresses()) << "hidden: nothing to watch";
    popover.show();
    EXPECT_TRUE(popover.wantsPresses());
    popover.pressAnywhere(inside());
    EXPECT_TRUE(visible()) << "a press inside";
    popover.pressAnywhere(outside());
    EXPECT_FALSE(visible());
    // Only the change to true has been signalled: presses are still wanted after the hide, because
    // the press that caused it may be the first half of a tray click.
    EXPECT_EQ(watching, (std::vector<bool>{true}));
}

// The file chooser is a window of our own: presses in it are not presses in another
// application, while presses elsewhere hide the popover even while it is held open.
TEST_F(PressesElsewhere, AnotherOfOurWindowsIsNotElsewhereButHoldingOpenDoesNotMatter) {
    QWindow chooser;
    chooser.setGeometry(20, 20, 200, 150);
    popover.show();
    // Checks the setup: if the chooser overlapped the popover or covered the outside point, the
    // presses below would not tell the two rules apart.
    ASSERT_FALSE(chooser.geometry().intersects(popover.window()->frameGeometry()));
    ASSERT_FALSE(chooser.geometry().contains(outside()));
    ASSERT_TRUE(invoke("hold_open", {{"on", true}}).ok);
    EXPECT_TRUE(popover.wantsPresses()) << "held open, presses still count";
    chooser.show();
    popover.pressAnywhere(chooser.geometry().center());
    EXPECT_TRUE(visible()) << "a press in our own chooser";
    popover.pressAnywhere(outside());
    EXPECT_FALSE(visible()) << "a press in another application, though held open";

    ASSERT_TRUE(invoke("hold_open", {{"on", false}}).ok);
    chooser.hide();
    hiddenLongAgo();
    popover.show();
    popover.pressAnywhere(chooser.geometry().center());
    EXPECT_FALSE(visible()) << "where a hidden window of ours was is elsewhere";
}

// A click on the tray item arrives as a press, seen by pressAnywhere(), and then as
// toggleFromTray() on release. The press that hid the popover is remembered, and the next tray
// toggle uses it up without opening anything. The time since the hide cannot decide this, since a
// slow click outlasts the toggle guard.
TEST_F(PressesElsewhere, TheTrayClickOfThePressThatHidItKeepsItClosed) {
    popover.show();
    popover.pressAnywhere(outside()); // the press of a click on the tray item, in the panel
    ASSERT_FALSE(visible());
    EXPECT_TRUE(popover.wantsPresses()) << "until the next press tells the clicks apart";
    hiddenLongAgo();
    popover.toggleFromTray(); // its release: a slow click, well after the toggle guard
    EXPECT_FALSE(visible());
    EXPECT_FALSE(popover.wantsPresses());
    popover.toggleFromTray(); // the next click
    EXPECT_TRUE(visible());
}

// A second press while the popover is hidden shows that the first click is over, so the remembered
// press is dropped and the toggle after it belongs to a new click. Otherwise that click would be
// swallowed.
TEST_F(PressesElsewhere, ALaterTrayClickOpensIt) {
    popover.show();
    popover.pressAnywhere(outside()); // on the desktop
    hiddenLongAgo();
    popover.pressAnywhere(outside()); // later, the press of a click on the tray item
    EXPECT_FALSE(popover.wantsPresses()) << "hidden and no press pending";
    popover.toggleFromTray();
    EXPECT_TRUE(visible());
}

// Destroying the window leaves the popover object in use: window commands turn into successes with
// a null value, and the hold-open flag and the saved placement keep working.
TEST_F(PopoverTest, WithoutTheWindowCommandsStillAnswer) {
    placement.save({true, 1, 2});
    popover.destroyWindow();
    for (const char* command : {"close_popover", "start_drag", "attach_popover"}) {
        auto answer = invoke(command);
        EXPECT_TRUE(answer.ok) << command;
        EXPECT_EQ(answer.value, nullptr) << command;
    }
    popover.show();
    popover.toggle();
    ASSERT_TRUE(invoke("hold_open", {{"on", true}}).ok);
    EXPECT_TRUE(state.holdOpen);
    EXPECT_EQ(invoke("popover_detached").value, true) << "answered from the saved placement";
    // Gives an event that was sent by mistake the chance to arrive before the list is checked to
    // be empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty()) << "no window, no show";
}

} // namespace
} // namespace wrenfold
