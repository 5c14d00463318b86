/*
 * Loads the popover's QML root with a real gate over fake services and checks what a user sees and
 * can reach while signed out, loading, in the day view and as a guest, including what covers what
 * and where the keyboard goes. A test begins with open(), which answers the held read of the
 * stored session, and then changes the latest fake workspace through publish(). It acts by
 * clicking items by name or pressing keys, and reads either the scene or the calls that the fake
 * bridge and store recorded. The suite runs once in light and once in dark.
 */
#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeShellBridge.h"
#include "tests/ui/FakeSignInFlows.h"
#include "tests/ui/FakeWorkspace.h"
#include "tests/ui/ScreenHarness.h"
#include "tests/ui/SessionFakes.h"
#include "tests/ui/entry/FakeEntryStore.h"
#include "ui/bridge/ShellApi.h"
#include "ui/root/SessionGate.h"

#include <QAccessible>
#include <QAccessibleInterface>

#include <gtest/gtest.h>

namespace wrenfold::uitest {
namespace {

using ui::SessionGate;
using ui::SignedInSession;

// The root document comes from the compiled-in resources, so the tests load it by resource address
// and not from a source path.
constexpr auto kRoot = "qrc:/wrenfold/ui/root/AppRoot.qml";
// Its first field is the base of the web addresses the tests expect, such as the one ending in
// /app/tasks.
const SignedInSession kSession{"https://time.example.com", "tok-1", "u1"};

// The whole popover content, light and dark.
class AppRootTest : public ::testing::TestWithParam<bool>, protected SessionFakes {
protected:
    // Returns void because ASSERT_TRUE needs that; a failed assertion leaves this helper, not the
    // calling test. No stored session leads to the sign-in screen, a stored one to the loading
    // screen until the first ready state is published.
    void open(std::optional<SignedInSession> stored) {
        // The read begun here stays unanswered until pendingRead is called below, which leaves
        // room to check that the scene shows nothing in between.
        gate.start();
        ASSERT_TRUE(screen.load(QString::fromLatin1(kRoot), {{QStringLiteral("gate"), QVariant::fromValue(&gate)}}));
        EXPECT_FALSE(screen.visible("signInTitle")) << "nothing shows before the stored session is read";
        services.pendingRead(std::move(stored));
        screen.settle();
    }
    // Looked up on each call, as a successful switch makes another workspace the latest.
    FakeWorkspace& store() { return services.latest(); }
    void publish(const std::function<void(ui::FrameState&)>& change) {
        // Works on the state left by earlier calls, so fields a test does not mention keep their
        // values.
        change(store().state);
        store().publish();
        screen.settle();
        // Rows place what became visible only when the scene is next drawn.
        (void)screen.window().grabWindow();
    }

    // Declared before the screen, so it is destroyed after it: the scene holds a pointer to the
    // gate for as long as it exists.
    SessionGate gate{services, scheduler, shell, 400};
    ScreenHarness screen{GetParam()};
};

TEST_P(AppRootTest, SignedOutShowsSignInAndEscapeHidesThePopover) {
    open(std::nullopt);
    EXPECT_EQ(screen.text("signInTitle"), QStringLiteral("Sign in to your timesheet"));
    EXPECT_TRUE(screen.visible("dragStrip"));
    EXPECT_FALSE(screen.visible("pinButton"));
    // No item was clicked first, so the key goes to whatever the screen focused by itself.
    screen.key(Qt::Key_Escape);
    EXPECT_EQ(bridge.countOf("close_popover"), 1U) << "Escape from the focused email field reaches the root";
    screen.screenshot(QStringLiteral("popover-signin"));

    screen.type(QStringLiteral("emailField"), QStringLiteral("ada@example.com"));
    screen.type(QStringLiteral("passwordField"), QStringLiteral("pw"));
    // Return in the password field submits the form; the sign-in then waits for flows.answer().
    screen.key(Qt::Key_Return);
    flows.answer(kSession);
    screen.settle();
    EXPECT_FALSE(screen.visible("signInTitle"));
    // Signing in creates a workspace that has not published anything, so the loading text shows.
    EXPECT_EQ(screen.text("loadingText"), QStringLiteral("Loading…"));
}

TEST_P(AppRootTest, DayViewShowsOfflineAndNoticesThatAClickDismisses) {
    open(kSession);
    EXPECT_EQ(screen.text("loadingText"), QStringLiteral("Loading…"));
    screen.screenshot(QStringLiteral("popover-loading"));
    // Being offline decides the text here; once online again, pending changes show "Syncing", and
    // with none pending the indicator disappears.
    publish([](ui::FrameState& s) {
        s.ready = true;
        s.online = false;
        s.notices = {{"n1", "Entry changed on another device", true},
                     {"n2", "Too many unsynced changes. Reconnect to continue."}};
    });
    EXPECT_FALSE(screen.visible("loadingText"));
    EXPECT_TRUE(screen.visible("footer"));
    EXPECT_EQ(screen.text("syncText"), QStringLiteral("Offline"));
    EXPECT_EQ(screen.findAll(QStringLiteral("noticeCard")).size(), 2);
    EXPECT_EQ(screen.findAll(QStringLiteral("noticeDismiss")).size(), 2) << "each card shows it dismisses";
    screen.screenshot(QStringLiteral("popover-frame-offline"));
    screen.click(QStringLiteral("noticeCard"));
    // Two cards carry the clicked name; the recorded id shows that the first one took the click.
    EXPECT_EQ(store().dismissed, (std::vector<std::string>{"n1"}));

    publish([](ui::FrameState& s) {
        s.online = true;
        s.pending = 2;
        s.notices.clear();
    });
    EXPECT_EQ(screen.text("syncText"), QStringLiteral("Syncing"));
    publish([](ui::FrameState& s) { s.pending = 0; });
    EXPECT_FALSE(screen.visible("syncText"));
    EXPECT_FALSE(screen.visible("noticeCard"));
}

TEST_P(AppRootTest, NoticeCardsTakeTheKeyboardAndEnterDismisses) {
    open(kSession);
    publish([](ui::FrameState& s) {
        s.ready = true;
        s.notices = {{"n1", "Entry changed on another device"}};
    });
    auto* card = screen.find(QStringLiteral("noticeCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->activeFocusOnTab());
    // Focus is set directly, so the test does not depend on how many items come earlier in the tab
    // order.
    card->forceActiveFocus();
    screen.key(Qt::Key_Return);
    EXPECT_EQ(store().dismissed, (std::vector<std::string>{"n1"}));
}

TEST_P(AppRootTest, IdlePromptCoversTheWholeFrameNoticesAndStripIncluded) {
    open(kSession);
    auto running = test::sampleEntry("r", "2026-03-04", 600);
    running.timerStartedAt = 1'772'618'400'000 - 3'600'000;
    // The running entry is put in the day before the publish that brings up the day view.
    store().day.put(running);
    publish([](ui::FrameState& s) {
        s.ready = true;
        s.notices = {{"n1", "Entry changed on another device"}};
    });
    // Both times count back from the same instant. The timer started 3,600,000 ms (one hour)
    // before it and the absence began 2,400,000 ms (40 minutes) before it, which equals the 2400
    // seconds given. The absence therefore starts 20 minutes into the running entry.
    bridge.emitEvent("idle-returned", {{"awaySinceMs", 1'772'618'400'000 - 2'400'000}, {"awaySeconds", 2400}});
    screen.settle();
    auto* prompt = screen.find(QStringLiteral("idlePrompt"));
    ASSERT_NE(prompt, nullptr);
    // The prompt's origin is mapped to the scene, so the comparison with the root covers position
    // as well as size, wherever the prompt sits in the item tree.
    const QRectF covered(prompt->mapToScene(QPointF(0, 0)), prompt->size());
    EXPECT_EQ(covered, QRectF(0, 0, screen.root()->width(), screen.root()->height()));
    screen.screenshot(QStringLiteral("popover-idle-prompt"));
    // The click goes to the place where the card lies, and the prompt above it takes it.
    screen.click(QStringLiteral("noticeCard"));
    EXPECT_TRUE(store().dismissed.empty()) << "the notice lies under the prompt";
    screen.click(QStringLiteral("dragStrip"));
    EXPECT_EQ(bridge.countOf("start_drag"), 0U) << "so does the drag strip";
    // The clicks on covered items have not moved the focus away from the prompt.
    EXPECT_TRUE(screen.find(QStringLiteral("idleStop"))->hasActiveFocus());
    screen.click(QStringLiteral("idleContinue"));
    EXPECT_FALSE(screen.visible(QStringLiteral("idlePrompt")));
    // Left steps one day back, which works here because closing the prompt returned the keyboard
    // focus.
    screen.key(Qt::Key_Left);
    EXPECT_EQ(screen.text("dayLabel"), QStringLiteral("Yesterday")) << "the keys come back to the day view";
}

TEST_P(AppRootTest, EscapeClosesTheEntryEditorBeforeHidingThePopover) {
    open(kSession);
    // The entry needs the date of the day on show: the fakes' today is 2026-03-04, as the footer
    // test finds 2026-03-03 under "Yesterday".
    store().day.put(test::sampleEntry("e1", "2026-03-04"));
    publish([](ui::FrameState& s) { s.ready = true; });
    screen.click(QStringLiteral("entryRow-e1"));
    ASSERT_TRUE(screen.visible("editorDuration"));
    // The editor takes the first Escape, so the bridge count stays 0; the second finds no editor
    // open, reaches the root and raises it to 1.
    screen.key(Qt::Key_Escape);
    EXPECT_FALSE(screen.visible("editorDuration"));
    EXPECT_EQ(bridge.countOf("close_popover"), 0U);
    screen.key(Qt::Key_Escape);
    EXPECT_EQ(bridge.countOf("close_popover"), 1U);
}

TEST_P(AppRootTest, EscapeClosesTheDayCalendarAndAHiddenPopoverForgetsIt) {
    open(kSession);
    publish([](ui::FrameState& s) { s.ready = true; });
    screen.click(QStringLiteral("chooseDay"));
    ASSERT_TRUE(screen.visible("dayCalendar"));
    screen.key(Qt::Key_Escape);
    EXPECT_FALSE(screen.visible("dayCalendar"));
    EXPECT_EQ(bridge.countOf("close_popover"), 0U) << "only the calendar closes";
    screen.key(Qt::Key_Left);
    EXPECT_EQ(screen.text("dayLabel"), QStringLiteral("Yesterday")) << "the keys come back to the day view";

    screen.click(QStringLiteral("chooseDay"));
    ASSERT_TRUE(screen.visible("dayCalendar"));
    screen.window().hide(); // the popover hides, as on a click elsewhere
    // Lets the scene handle the hide before the window is shown again; closing the calendar
    // depends on it.
    screen.settle();
    screen.window().show();
    screen.settle();
    EXPECT_FALSE(screen.visible("dayCalendar")) << "the next show starts without it";
    screen.screenshot(QStringLiteral("popover-day-calendar-next-show"));
}

TEST_P(AppRootTest, GuestScreenOpensTasksAndExpiryReturnsToSignIn) {
    open(kSession);
    publish([](ui::FrameState& s) {
        s.ready = true;
        s.guest = true;
        s.workspaceName = "Northwind Studio";
    });
    EXPECT_EQ(screen.text("guestHeading"), QStringLiteral("You're a guest in Northwind Studio"));
    screen.screenshot(QStringLiteral("popover-guest"));
    screen.click(QStringLiteral("openTasksButton"));
    EXPECT_EQ(bridge.openedUrls(), (std::vector<std::string>{"https://time.example.com/app/tasks"}));
    screen.key(Qt::Key_Escape);
    EXPECT_EQ(bridge.countOf("close_popover"), 1U) << "Escape still hides the popover for a guest";

    // `ready` and `guest` are still true from the earlier publish, so this also shows that an
    // authentication error takes precedence over them.
    publish([](ui::FrameState& s) { s.authError = true; });
    EXPECT_EQ(screen.text("signInTitle"), QStringLiteral("Sign in to your timesheet"));
    EXPECT_FALSE(screen.visible("guestHeading"));
}

TEST_P(AppRootTest, DetachedStripShowsThePinButton) {
    open(std::nullopt);
    // The button depends on this answer: in the sign-in test the call is left unanswered and the
    // button stays hidden.
    ASSERT_TRUE(bridge.answerNext("popover_detached", BridgeAnswer::success(true)));
    screen.settle();
    EXPECT_TRUE(screen.visible("pinButton"));
    screen.click(QStringLiteral("pinButton"));
    EXPECT_EQ(bridge.countOf("attach_popover"), 1U);
    EXPECT_EQ(bridge.countOf("start_drag"), 0U) << "the pin button never starts a drag";
    // The same strip does start a drag when clicked beside the button, so the count of 0 above is
    // due to the button taking its click.
    screen.click(QStringLiteral("dragStrip"));
    EXPECT_EQ(bridge.countOf("start_drag"), 1U);
}

// What assistive technology learns of an item.
QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<none>");
}
// The workspace button's open menu, as assistive technology learns it: an expanded button.
bool reportsMenuOpen(QQuickItem* item) {
    QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    // Both flags are checked, as an item could report neither. An item without an interface counts
    // as not open.
    return accessible && accessible->state().expanded && !accessible->state().collapsed;
}

// The tests publish the id of the first entry, w1, as the current workspace.
const std::vector<ui::WorkspaceChoice> kTwoWorkspaces{{"w1", "Acme", "owner"}, {"w2", "Northwind Studio", "guest"}};

// The scene rectangle of a visible item.
QRectF sceneRect(QQuickItem* item) { return item ? QRectF(item->mapToScene(QPointF(0, 0)), item->size()) : QRectF(); }

// The footer's busiest state: a past day with a long total, the "Today" button, "Syncing" and
// the workspace button, all on one row without touching.
TEST_P(AppRootTest, TheFooterOfAPastDayWhileSyncingKeepsItsItemsApart) {
    open(kSession);
    // 12 * 3600 + 30 * 60 is 45,000 seconds, or 12.5 hours, which gives a long total. The date is
    // one day before the fakes' today, so a single Left reaches it.
    store().day.put(test::sampleEntry("e1", "2026-03-03", 12 * 3600 + 30 * 60));
    publish([](ui::FrameState& s) {
        s.ready = true;
        s.online = true;
        s.pending = 3;
        s.workspaceId = "w1";
        s.workspaceName = "Acme";
        s.workspaces = kTwoWorkspaces;
    });
    screen.key(Qt::Key_Left);
    ASSERT_EQ(screen.text("dayLabel"), QStringLiteral("Yesterday"));
    ASSERT_TRUE(screen.visible("todayButton"));
    ASSERT_TRUE(screen.visible("syncIndicator"));
    ASSERT_TRUE(screen.visible("workspaceButton"));
    // All four rectangles are in scene coordinates, so their edges can be compared whichever
    // parents the items have.
    const QRectF total = sceneRect(screen.find(QStringLiteral("dayTotal")));
    const QRectF today = sceneRect(screen.find(QStringLiteral("todayButton")));
    const QRectF sync = sceneRect(screen.find(QStringLiteral("syncIndicator")));
    const QRectF workspace = sceneRect(screen.find(QStringLiteral("workspaceButton")));
    EXPECT_LE(total.right(), today.left());
    // Besides not overlapping, these two must leave a gap of at least 4 units; the other pairs may
    // touch edge to edge.
    EXPECT_LE(today.right() + 4, sync.left()) << "the sync indicator keeps clear of the day's row";
    EXPECT_LE(sync.right(), workspace.left());
    EXPECT_LE(workspace.right(), screen.root()->width());
    screen.screenshot(QStringLiteral("popover-footer-past-day-syncing"));
}

TEST_P(AppRootTest, TheFootersAccountGroupAndTheWorkspaceMenu) {
    // Set before the scene is loaded, so that its items are created with accessibility on.
    QAccessible::setActive(true); // as with a screen reader running
    open(kSession);
    publish([](ui::FrameState& s) {
        s.ready = true;
        s.workspaceId = "w1";
        s.workspaceName = "Acme";
        s.workspaces = {kTwoWorkspaces.front()};
    });
    EXPECT_FALSE(screen.visible("workspaceButton")) << "one workspace: no button";
    EXPECT_EQ(accessibleName(screen.find(QStringLiteral("timesheetButton"))), QStringLiteral("Open timesheet"));
    EXPECT_EQ(accessibleName(screen.find(QStringLiteral("signOutButton"))), QStringLiteral("Sign out"));
    screen.click(QStringLiteral("timesheetButton"));
    EXPECT_EQ(bridge.openedUrls(), (std::vector<std::string>{"https://time.example.com/app"}));

    // The button comes and goes with the list inside one view, with no reload of the scene.
    publish([](ui::FrameState& s) { s.workspaces = kTwoWorkspaces; });
    // This pointer is used again after the menu has opened and closed, so the button item has to
    // survive both.
    auto* button = screen.find(QStringLiteral("workspaceButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(accessibleName(button), QStringLiteral("Workspace: Acme"));
    EXPECT_FALSE(reportsMenuOpen(button));
    EXPECT_FALSE(screen.visible("workspaceMenu"));
    screen.click(QStringLiteral("workspaceButton"));
    ASSERT_TRUE(screen.visible("workspaceMenu"));
    EXPECT_TRUE(reportsMenuOpen(button));
    const auto names = screen.findAll(QStringLiteral("workspaceName"));
    const auto roles = screen.findAll(QStringLiteral("workspaceRole"));
    ASSERT_EQ(names.size(), 2);
    ASSERT_EQ(roles.size(), 2);
    EXPECT_EQ(names[1]->property("text").toString(), QStringLiteral("Northwind Studio"));
    EXPECT_EQ(roles[0]->property("text").toString(), QStringLiteral("Owner"));
    EXPECT_EQ(roles[1]->property("text").toString(), QStringLiteral("Guest"));
    // Two rows but one check mark, found by counting the items on show.
    EXPECT_EQ(screen.findAll(QStringLiteral("workspaceCheck")).size(), 1) << "only the current row";

    screen.key(Qt::Key_Escape);
    EXPECT_TRUE(screen.visible("workspaceMenu")) << "Escape does not close the menu";
    screen.click(QStringLiteral("entryList"));
    EXPECT_TRUE(screen.visible("workspaceMenu")) << "nor does a click elsewhere";

    screen.click(QStringLiteral("workspaceRow-w2"));
    // The record says nothing about pinning, so the one request is the row click's.
    ASSERT_EQ(store().switches.size(), 1U);
    store().switches[0].done("You are not a member of that workspace.");
    screen.settle();
    EXPECT_EQ(screen.text("workspaceError"), QStringLiteral("You are not a member of that workspace."));
    screen.screenshot(QStringLiteral("popover-workspace-menu"));
    // Works with the error still on display: the current row closes the menu without sending a
    // request.
    screen.click(QStringLiteral("workspaceRow-w1"));
    EXPECT_FALSE(screen.visible("workspaceMenu")) << "the current row closes the menu";
    EXPECT_FALSE(reportsMenuOpen(button));
    // The setting holds for the whole process, so it is switched off again for the tests that
    // follow.
    QAccessible::setActive(false);
}

TEST_P(AppRootTest, ASwitchShowsLoadingAndTheNewWorkspace) {
    open(kSession);
    publish([](ui::FrameState& s) {
        s.ready = true;
        s.workspaceId = "w1";
        s.workspaceName = "Acme";
        s.workspaces = kTwoWorkspaces;
        // Marked as pinned so that no pinning request is sent; switches[0] below is then the row
        // click.
        s.workspacePinned = true;
    });
    screen.click(QStringLiteral("workspaceButton"));
    screen.click(QStringLiteral("workspaceRow-w2"));
    // Accepting the switch makes a new workspace the latest, so store() and publish() refer to
    // that one from here on.
    store().switches[0].done(std::nullopt);
    screen.settle();
    EXPECT_EQ(screen.text("loadingText"), QStringLiteral("Loading…"));
    EXPECT_FALSE(screen.visible("workspaceMenu"));
    // The new workspace starts without the old one's state, so the full record is given again, the
    // list included; without it the workspace button would not show.
    publish([](ui::FrameState& s) {
        s.ready = true;
        s.guest = true;
        s.workspaceId = "w2";
        s.workspaceName = "Northwind Studio";
        s.workspaces = kTwoWorkspaces;
        s.workspacePinned = true;
    });
    EXPECT_EQ(screen.text("guestHeading"), QStringLiteral("You're a guest in Northwind Studio"));
    EXPECT_TRUE(screen.visible("workspaceButton"));
    EXPECT_TRUE(screen.visible("signOutButton"));
    EXPECT_FALSE(screen.visible("timesheetButton")) << "a guest's footer holds only workspace and sign-out";
    screen.click(QStringLiteral("workspaceButton"));
    // The menu opens from the guest footer too, so a guest can still move to another workspace.
    EXPECT_TRUE(screen.visible("workspaceMenu"));
    screen.screenshot(QStringLiteral("popover-guest-workspace-menu"));
}

TEST_P(AppRootTest, SignOutFromTheGuestScreenEndsAtTheSignInScreen) {
    open(kSession);
    // No list of workspaces is published, so the workspace button is hidden while sign-out stays
    // available.
    publish([](ui::FrameState& s) {
        s.ready = true;
        s.guest = true;
        s.workspaceName = "Northwind Studio";
    });
    EXPECT_FALSE(screen.visible("workspaceButton"));
    screen.click(QStringLiteral("signOutButton"));
    EXPECT_EQ(services.log.back(), "sign out u1");
    // The guest screen goes as soon as signing out begins, before the held callback has run.
    EXPECT_FALSE(screen.visible("guestHeading"));
    ASSERT_TRUE(services.pendingSignOut);
    // Finishes the sign-out; the sign-in screen appears after this, not at the click.
    services.pendingSignOut();
    screen.settle();
    EXPECT_EQ(screen.text("signInTitle"), QStringLiteral("Sign in to your timesheet"));
}

// The value reaches ScreenHarness through GetParam(), false for light and true for dark. The
// lambda turns it into the suffix of each test's name, which has to differ between the two values.
INSTANTIATE_TEST_SUITE_P(Palettes, AppRootTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Dark" : "Light"; });

} // namespace
} // namespace wrenfold::uitest
