/*
 * Checks how the session gate moves between starting, signed out and signed in, and what it asks
 * of the store and the shell on the way. The tests complete the stored-session read, change a fake
 * store's state and publish it, or emit shell events, then read the gate's view models and the
 * calls the fakes recorded. Log entries end in # and the generation, so their order shows which
 * store was stopped, cleared, created or started. Time is virtual and moves only when a test
 * advances the scheduler.
 */
#include "tests/ui/GateFixture.h"
#include "tests/ui/entry/FakeEntryStore.h"
#include "ui/day/DayViewModel.h"

namespace wrenfold::uitest {
namespace {

using ui::FrameNotice;
using ui::SessionGate;
using ui::SignedInSession;

const SignedInSession& kSession = kGateSession;

using SessionGateTest = GateFixture;

// The read has been asked for but not answered, so the gate must show neither the sign-in screen
// nor the main view: either could be the wrong one.
TEST_F(SessionGateTest, ContentStaysEmptyUntilTheStoredSessionIsRead) {
    gate.start();
    EXPECT_EQ(gate.state(), QStringLiteral("starting"));
    EXPECT_EQ(gate.signIn(), nullptr);
    EXPECT_EQ(gate.main(), nullptr);
}

TEST_F(SessionGateTest, IncompleteStoredSessionsShowTheSignInScreen) {
    // No session at all, then one with each of its three strings blank in turn: a partial session
    // counts as none.
    const std::optional<SignedInSession> cases[] = {
        std::nullopt,
        SignedInSession{"", "tok", "u1"},
        SignedInSession{"https://a.example", "", "u1"},
        SignedInSession{"https://a.example", "tok", ""},
    };
    for (const auto& stored : cases) {
        // Each case gets its own services and gate, so a sign-in model or store left by one case
        // cannot satisfy the checks of the next.
        FakeSessionServices localServices{flows};
        SessionGate localGate{localServices, scheduler, shell, 400};
        localGate.start();
        localServices.pendingRead(stored);
        EXPECT_EQ(localGate.state(), QStringLiteral("signedOut"));
        EXPECT_NE(localGate.signIn(), nullptr);
        EXPECT_TRUE(localServices.created.empty());
    }
}

// A failed read arrives through its own callback, apart from an empty result. Both end signed out,
// but here the reason reaches the sign-in screen, and the empty log shows that the session that
// could not be read is left alone.
TEST_F(SessionGateTest, ALockedKeychainShowsTheSignInScreenWithItsMessage) {
    gate.start();
    ASSERT_TRUE(services.pendingFailedRead);
    services.pendingFailedRead("The keychain refused access to your session.");
    EXPECT_EQ(gate.state(), QStringLiteral("signedOut"));
    ASSERT_NE(gate.signIn(), nullptr);
    EXPECT_EQ(gate.signIn()->error(), QStringLiteral("The keychain refused access to your session."));
    EXPECT_TRUE(services.created.empty());
    EXPECT_TRUE(services.log.empty()) << "nothing is expired or removed";
}

TEST_F(SessionGateTest, AStoredSessionBuildsAndStartsItsStoreAtOnce) {
    launch(kSession);
    EXPECT_EQ(gate.state(), QStringLiteral("signedIn"));
    ASSERT_NE(gate.main(), nullptr);
    EXPECT_EQ(gate.generation(), 0);
    EXPECT_EQ(services.log, (std::vector<std::string>{"create https://time.example.com|u1#0",
                                                      "start https://time.example.com|u1#0"}));
    // The shell is given the address of the web app, which is the session's server with /app
    // added, and not the bare server.
    EXPECT_EQ(bridge.argsOf("set_server_url"),
              (std::vector<nlohmann::json>{{{"url", "https://time.example.com/app"}}}));
}

// Readiness is shown before the role: loading until ready, then guest or day by the guest flag.
// Each step sets the fields and then publishes, since the main view learns of changes through the
// publication.
TEST_F(SessionGateTest, MainViewShowsLoadingUntilReadyThenGuestOrDay) {
    launch(kSession);
    auto& store = services.latest();
    EXPECT_EQ(gate.main()->screen(), QStringLiteral("loading"));
    store.state.ready = true;
    store.state.guest = true;
    store.state.workspaceName = "Acme";
    store.publish();
    EXPECT_EQ(gate.main()->screen(), QStringLiteral("guest"));
    EXPECT_EQ(gate.main()->guestHeading(), QStringLiteral("You're a guest in Acme"));
    store.state.guest = false;
    store.publish();
    EXPECT_EQ(gate.main()->screen(), QStringLiteral("day"));
}

// The day view model does not exist while loading, so events that arrive then have to be held and
// handed over when the first ready publication creates it.
TEST_F(SessionGateTest, ShellEventsDuringLoadingReachTheDayViewOnceItExists) {
    launch(kSession);
    auto& store = services.latest();
    store.day.put(test::sampleEntry("a", "2026-03-04"));
    ASSERT_EQ(gate.main()->screen(), QStringLiteral("loading"));
    bridge.emitEvent("tray-action", "continue");
    // The two fields agree: 600'000 ms before the base time is the same ten minutes as awaySeconds
    // 600. Read as Unix milliseconds, the absence starts at 09:50 UTC on 4 March 2026, the date of
    // the sample entry.
    bridge.emitEvent("idle-returned", {{"awaySinceMs", 1'772'618'400'000 - 600'000}, {"awaySeconds", 600}});
    EXPECT_TRUE(store.day.commands.empty()) << "nothing acts before the day view";
    store.state.ready = true;
    store.publish();
    auto* day = qobject_cast<ui::DayViewModel*>(gate.main()->day());
    ASSERT_NE(day, nullptr);
    // The held "continue" becomes a restart of the only entry, and the held idle return becomes
    // the prompt checked below.
    ASSERT_EQ(store.day.commands.size(), 1u);
    EXPECT_EQ(store.day.commands[0], (nlohmann::json{{"type", "restart"}, {"entryId", "a"}}));
    EXPECT_TRUE(day->idlePromptVisible()) << "the idle return is shown once the day view appears";
    bridge.emitEvent("tray-action", "stop");
    // One command for "continue" and one for "stop" make 2. If events were still handed over as
    // well as followed by the day view, the stop would act twice and the count would be 3.
    EXPECT_EQ(store.day.commands.size(), 2u) << "handed over once, then the day view follows the shell itself";
}

// One event has two effects at different times: the resync happens during loading, while the focus
// request waits for the form to exist. The count is still 1 at the end, so handing the event over
// must not resync again.
TEST_F(SessionGateTest, PopoverShownDuringLoadingResyncsAndFocusesTheNotesLater) {
    launch(kSession);
    auto& store = services.latest();
    bridge.emitEvent("popover-shown");
    EXPECT_EQ(store.day.resyncs, 1) << "the store retries at once";
    store.state.ready = true;
    store.publish();
    auto* day = qobject_cast<ui::DayViewModel*>(gate.main()->day());
    ASSERT_NE(day, nullptr);
    ASSERT_NE(day->formModel(), nullptr);
    EXPECT_TRUE(day->formModel()->takeNotesFocus()) << "the notes field takes the keyboard when it appears";
    EXPECT_EQ(store.day.resyncs, 1);
}

// The first ready publication is a guest's, so no day view takes the held "continue" and it is
// dropped. When the guest flag clears and a day view does appear, the old press must not restart
// entry "a" out of the blue.
TEST_F(SessionGateTest, ShellEventsDuringLoadingAreDroppedForAGuest) {
    launch(kSession);
    auto& store = services.latest();
    store.day.put(test::sampleEntry("a", "2026-03-04"));
    bridge.emitEvent("tray-action", "continue");
    store.state.ready = true;
    store.state.guest = true;
    store.publish();
    store.state.guest = false;
    store.publish();
    ASSERT_NE(gate.main()->day(), nullptr);
    EXPECT_TRUE(store.day.commands.empty());
}

// Starting signed out builds no store, so the one built by signing in is the first and has
// generation 0, just as with a stored session.
TEST_F(SessionGateTest, SigningInThroughTheScreenBuildsTheStoreWithGenerationZero) {
    launch(std::nullopt);
    signInThroughScreen(kSession);
    flushDeletes();
    EXPECT_EQ(gate.state(), QStringLiteral("signedIn"));
    EXPECT_EQ(gate.signIn(), nullptr);
    EXPECT_EQ(gate.generation(), 0);
    EXPECT_EQ(services.created.size(), 1U);
}

// The log fixes the order: the store is stopped before the token is expired. No "clear" appears,
// because the cache and the unsent commands must survive until the same user signs in again.
TEST_F(SessionGateTest, AuthErrorStopsTheStoreExpiresTheTokenAndShowsSignIn) {
    launch(kSession);
    auto& store = services.latest();
    store.state.ready = true;
    store.state.authError = true;
    store.publish();
    EXPECT_EQ(gate.state(), QStringLiteral("signedOut"));
    EXPECT_EQ(services.log,
              (std::vector<std::string>{"create https://time.example.com|u1#0", "start https://time.example.com|u1#0",
                                        "stop https://time.example.com|u1#0", "expire"}));
    ASSERT_NE(gate.signIn(), nullptr);
    store.publish(); // a late publication of the old store changes nothing
    EXPECT_EQ(std::count(services.log.begin(), services.log.end(), "expire"), 1);
    flushDeletes();

    // Signing in again as the same user builds a store under the same storage key, which
    // finds the cache and the unsent commands.
    signInThroughScreen(kSession);
    // The storage key is the same as before, but this is the gate's second store, so its
    // generation is 1.
    EXPECT_EQ(services.log.back(), "start https://time.example.com|u1#1");
}

TEST_F(SessionGateTest, AWorkspaceSwitchClearsTheOldStoreBeforeTheNewOneStarts) {
    launch(kSession);
    auto* first = gate.main();
    // The outer optional tells whether the callback has run at all, the inner one holds its error
    // message. A plain optional could not tell "not answered yet" from "answered without an
    // error".
    std::optional<std::optional<std::string>> answer;
    gate.switchWorkspace("w2", [&](std::optional<std::string> error) { answer = std::move(error); });
    ASSERT_EQ(services.latest().switches.size(), 1U);
    EXPECT_EQ(services.latest().switches[0].workspaceId, "w2");
    EXPECT_EQ(gate.generation(), 0) << "nothing changes before the service agrees";
    // An empty error means that the service agreed to the switch. Only then may the gate replace
    // the store and raise the generation.
    services.latest().switches[0].done(std::nullopt);
    ASSERT_TRUE(answer.has_value()) << "the switch answers";
    EXPECT_EQ(*answer, std::nullopt) << "with no message";
    EXPECT_EQ(gate.generation(), 1);
    EXPECT_NE(gate.main(), first) << "a new view identity gets a new main view";
    EXPECT_EQ(gate.main()->screen(), QStringLiteral("loading"));
    // The new store shares the storage key, so the old one's cache and outbox go first.
    EXPECT_EQ(
        std::vector<std::string>(services.log.end() - 4, services.log.end()),
        (std::vector<std::string>{"stop https://time.example.com|u1#0", "clear https://time.example.com|u1#0",
                                  "create https://time.example.com|u1#1", "start https://time.example.com|u1#1"}));
}

TEST_F(SessionGateTest, ChangesAreHeldWhileASwitchIsUnderWayAndLookedForAgainOnSuccess) {
    launch(kSession);
    auto* first = gate.main();
    auto& store = services.latest();
    std::optional<std::optional<std::string>> answer;
    gate.switchWorkspace("w2", [&](std::optional<std::string> error) { answer = std::move(error); });
    EXPECT_EQ(services.log.back(), "hold https://time.example.com|u1#0") << "no command may join the outbox now";
    // A command that got in all the same would be cleared with the outbox.
    store.state.pending = 1;
    // The service agrees, but the gate looks at the pending count again before clearing anything.
    // With 1 change pending it turns the success into a message, keeps the old store and its main
    // view, and releases the hold.
    store.switches[0].done(std::nullopt);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "Some changes haven't synced yet. Try again when you're online.");
    EXPECT_EQ(gate.main(), first) << "the old store stays with its outbox";
    EXPECT_EQ(gate.generation(), 0);
    EXPECT_EQ(services.log.back(), "release https://time.example.com|u1#0");
    EXPECT_EQ(std::count(services.log.begin(), services.log.end(), "clear https://time.example.com|u1#0"), 0);

    // A refused switch releases the hold too.
    store.state.pending = 0;
    gate.switchWorkspace("w2", [&](std::optional<std::string> error) { answer = std::move(error); });
    // The same store is still in place, so this second request is at index 1; index 0 was answered
    // above.
    store.switches[1].done("HTTP 500");
    EXPECT_EQ(*answer, "HTTP 500");
    EXPECT_EQ(services.log.back(), "release https://time.example.com|u1#0");
}

// Three presses take three steps: the expense editor, then the entry editor, then the popover
// itself.
TEST_F(SessionGateTest, EscapeClosesOnlyTheInnermostPanelThenHidesThePopover) {
    launch(kSession);
    auto& store = services.latest();
    store.day.put(test::sampleEntry("e1", "2026-03-04"));
    store.state.ready = true;
    store.publish();
    auto* main = gate.main();
    auto* day = qobject_cast<ui::DayViewModel*>(main->day());
    ASSERT_NE(day, nullptr);
    std::vector<std::string> closed;
    // The main view only asks for the expense editor to be closed. This handler stands in for the
    // screen and must clear the open flag, or the next Escape would find the editor still open and
    // never reach the entry editor.
    QObject::connect(main, &ui::MainViewModel::closeExpenseEditorRequested, [&] {
        closed.emplace_back("expense");
        main->setExpenseEditorOpen(false);
    });
    day->toggleEditor(QStringLiteral("e1"));
    ASSERT_NE(day->editor(), nullptr);
    main->setExpenseEditorOpen(true);

    gate.escape();
    EXPECT_EQ(closed, std::vector<std::string>{"expense"});
    EXPECT_NE(day->editor(), nullptr) << "the entry editor waits for the next press";
    gate.escape();
    EXPECT_EQ(day->editor(), nullptr);
    EXPECT_EQ(bridge.countOf("close_popover"), 0U);
    gate.escape();
    EXPECT_EQ(bridge.countOf("close_popover"), 1U) << "nothing left open: the popover hides";
}

// There is no main view and so no panel to close first: a single press hides the popover.
TEST_F(SessionGateTest, EscapeOnTheSignInScreenHidesThePopover) {
    launch(std::nullopt);
    gate.escape();
    EXPECT_EQ(bridge.countOf("close_popover"), 1U);
}

TEST_F(SessionGateTest, SyncIndicatorFollowsOnlineAndPending) {
    launch(kSession);
    auto& store = services.latest();
    struct Case {
        bool online;
        int pending;
        bool visible;
        const char* text;
        const char* icon; // a crossed-out cloud only while offline
    };
    // Being offline wins over pending changes: offline with 3 pending reads "Offline", not
    // "Syncing". The indicator is hidden only when online with nothing pending.
    const Case cases[] = {{true, 0, false, "", ""},
                          {false, 0, true, "Offline", "cloud-off"},
                          {false, 3, true, "Offline", "cloud-off"},
                          {true, 2, true, "Syncing", "cloud-upload"}};
    for (const auto& c : cases) {
        store.state.ready = true;
        store.state.online = c.online;
        store.state.pending = c.pending;
        store.publish();
        // The streamed values name the failing case: "false3" is offline with 3 pending.
        EXPECT_EQ(gate.main()->syncVisible(), c.visible) << c.online << c.pending;
        EXPECT_EQ(gate.main()->syncText(), QString::fromLatin1(c.text)) << c.online << c.pending;
        EXPECT_EQ(gate.main()->syncIcon(), QString::fromLatin1(c.icon)) << c.online << c.pending;
    }
    EXPECT_EQ(gate.main()->syncTooltip(), QStringLiteral("Changes sync when you're back online"));
}

TEST_F(SessionGateTest, NoticesFollowTheStoreAndAClickDismissesThroughIt) {
    launch(kSession);
    auto& store = services.latest();
    auto* notices = gate.main()->notices();
    // The third value marks a conflict and gives the row its "conflict" tone; the second notice
    // leaves it out and gets the "error" tone.
    store.state.notices = {{"n1", "Entry changed on another device", true}};
    store.publish();
    store.state.notices.push_back({"n2", "Too many unsynced changes. Reconnect to continue."});
    store.publish();
    ASSERT_EQ(notices->rowCount(), 2);
    EXPECT_EQ(notices->data(notices->index(0), ui::NoticeListModel::ToneRole).toString(), QStringLiteral("conflict"));
    EXPECT_EQ(notices->data(notices->index(1), ui::NoticeListModel::ToneRole).toString(), QStringLiteral("error"));
    EXPECT_EQ(notices->data(notices->index(1), ui::NoticeListModel::MessageRole).toString(),
              QStringLiteral("Too many unsynced changes. Reconnect to continue."));
    // The dismissal goes to the store under the notice's id. The row itself disappears through a
    // later publication without that notice, as the last step does for n1.
    gate.main()->dismissNotice(QStringLiteral("n1"));
    EXPECT_EQ(store.dismissed, (std::vector<std::string>{"n1"}));
    // The store drops notices by itself after their time is up.
    store.state.notices = {{"n2", "Too many unsynced changes. Reconnect to continue."}};
    store.publish();
    ASSERT_EQ(notices->rowCount(), 1);
    EXPECT_EQ(notices->data(notices->index(0), ui::NoticeListModel::IdRole).toString(), QStringLiteral("n2"));
}

TEST_F(SessionGateTest, GuestOpensTheirTasksInTheBrowser) {
    launch(kSession);
    // The path joins the bare server address, so it has to bring its own /app.
    gate.main()->openWebApp(QStringLiteral("/app/tasks"));
    EXPECT_EQ(bridge.openedUrls(), (std::vector<std::string>{"https://time.example.com/app/tasks"}));
}

class DragStripTest : public SessionGateTest {
protected:
    // The event's payload is the bare flag, not an object with a field.
    void detach(bool detached) { bridge.emitEvent("popover-detached", detached); }
};

TEST_F(DragStripTest, AsksForTheDetachedFlagAndFollowsItsEvent) {
    auto* strip = gate.dragStrip();
    // The answer needs a waiting request, so this also shows that the strip asked for the flag by
    // itself. The answer sets the first state and later events replace it.
    ASSERT_TRUE(bridge.answerNext("popover_detached", BridgeAnswer::success(true)));
    EXPECT_TRUE(strip->detached());
    EXPECT_EQ(strip->tooltip(), QStringLiteral("Drag to move · double-click to pin to the menu bar"));
    detach(false);
    EXPECT_FALSE(strip->detached());
    EXPECT_EQ(strip->tooltip(), QStringLiteral("Drag to move"));
}

TEST_F(DragStripTest, PressesDragAndADoublePressPinsOnlyADetachedPopover) {
    auto* strip = gate.dragStrip();
    strip->press();
    EXPECT_EQ(bridge.countOf("start_drag"), 1U);
    // 200 ms apart is a double press. On an attached popover there is nothing to pin, and the
    // second press must not begin another drag either.
    scheduler.advance(200);
    strip->press();
    EXPECT_EQ(bridge.countOf("start_drag"), 1U) << "an attached popover's double press sends nothing more";
    EXPECT_EQ(bridge.countOf("attach_popover"), 0U);

    detach(true);
    // A full second separates this press from the earlier ones, so it starts a new pair instead of
    // completing an old one.
    scheduler.advance(1000);
    strip->press();
    // Exactly 400 ms still counts as a double press: the first press drags, which makes 2 drags in
    // all, and the second pins instead of dragging.
    scheduler.advance(400);
    strip->press();
    EXPECT_EQ(bridge.countOf("start_drag"), 2U);
    EXPECT_EQ(bridge.countOf("attach_popover"), 1U);

    scheduler.advance(1000);
    strip->press();
    // One millisecond past the limit, so both presses drag: 2 + 2 = 4, and the pin count stays at
    // 1.
    scheduler.advance(401);
    strip->press();
    EXPECT_EQ(bridge.countOf("start_drag"), 4U) << "presses further apart are two drags";
    EXPECT_EQ(bridge.countOf("attach_popover"), 1U);

    strip->pin();
    EXPECT_EQ(bridge.countOf("attach_popover"), 2U);
    EXPECT_EQ(bridge.countOf("start_drag"), 4U) << "the pin button never drags";
}

} // namespace
} // namespace wrenfold::uitest
