/*
 * Drives a session gate with fake services and checks what the account group of its main view
 * reports: when the workspace button and menu show, what a row click sends, and how a switch or a
 * sign-out replaces the view. A test edits the state of the latest fake workspace, publishes it
 * and reads the view model. A switch request is recorded in that fake together with a `done`
 * callback, which the test calls to play the answer: a message refuses, `std::nullopt` accepts.
 */
#include "tests/ui/GateFixture.h"

#include <QVariantMap>

namespace wrenfold::uitest {
namespace {

using ui::AccountViewModel;
using ui::FrameState;
using ui::WorkspaceChoice;

// signedIn() makes the first entry current, so a click on w1 closes the menu and a click on w2
// asks for a switch. The roles are lower case here; role() reads them back as "Owner" and "Guest".
const std::vector<WorkspaceChoice> kTwo{{"w1", "Acme", "owner"}, {"w2", "Northwind Studio", "guest"}};
constexpr auto kUnsent = "Some changes haven't synced yet. Try again when you're online.";

// The account group, the workspace menu and the two procedures it starts in the gate.
class AccountMenuTest : public GateFixture {
protected:
    // Signed in, with the workspace record of `workspaces` (current: the first) published.
    void signedIn(std::vector<WorkspaceChoice> workspaces = kTwo, std::optional<bool> pinned = true) {
        // Comes before publish(), which writes to the workspace of the launched session.
        launch(kGateSession);
        publish([&](FrameState& s) {
            s.ready = true;
            // front() needs a non-empty list, so an empty one publishes no current id and an empty
            // name.
            s.workspaceId = workspaces.empty() ? std::nullopt : std::optional(workspaces.front().id);
            s.workspaceName = workspaces.empty() ? "" : workspaces.front().name;
            // Moved after the id and name have been read from its first element.
            s.workspaces = std::move(workspaces);
            // The default of true keeps the automatic pinning request out of switches(), so tests
            // that count requests see those from row clicks.
            s.workspacePinned = pinned;
        });
    }
    // Edits the state left by earlier calls, so a test names just the fields that differ. After a
    // switch it works on the new workspace, whose fields must be set afresh.
    void publish(const std::function<void(FrameState&)>& change) {
        change(services.latest().state);
        services.latest().publish();
    }
    // Looked up on each call because a switch replaces the main view. It needs a main view:
    // gate.main() is null once signing out has begun.
    AccountViewModel& account() { return *gate.main()->account(); }
    std::vector<FakeWorkspace::SwitchCall>& switches() { return services.latest().switches; }
    // A click on the row of workspace `id`.
    void choose(const char* id) { account().choose(QString::fromLatin1(id)); }
    QString role(int row) { return account().workspaces().at(row).toMap().value(QStringLiteral("role")).toString(); }
    // A row without the key reads as false, as an invalid QVariant converts to false.
    bool current(int row) { return account().workspaces().at(row).toMap().value(QStringLiteral("current")).toBool(); }
};

TEST_F(AccountMenuTest, TheWorkspaceButtonShowsOnlyWithSeveralWorkspaces) {
    signedIn({{"w1", "Acme", "owner"}});
    EXPECT_FALSE(account().workspaceButtonVisible());
    account().toggleMenu();
    EXPECT_FALSE(account().menuOpen()) << "no button, no menu";

    // The same view gets a longer list; the button and rows follow the record without a new
    // launch.
    publish([](FrameState& s) { s.workspaces = kTwo; });
    EXPECT_TRUE(account().workspaceButtonVisible());
    EXPECT_EQ(account().workspaceTip(), QStringLiteral("Workspace: Acme"));
    ASSERT_EQ(account().workspaces().size(), 2);
    EXPECT_EQ(account().workspaces().at(1).toMap().value(QStringLiteral("name")).toString(),
              QStringLiteral("Northwind Studio"));
    EXPECT_EQ(role(0), QStringLiteral("Owner"));
    EXPECT_EQ(role(1), QStringLiteral("Guest"));
    EXPECT_TRUE(current(0));
    EXPECT_FALSE(current(1));
}

TEST_F(AccountMenuTest, TheMenuClosesOnlyThroughItsButtonOrTheCurrentRow) {
    signedIn();
    account().toggleMenu();
    EXPECT_TRUE(account().menuOpen());
    account().toggleMenu();
    EXPECT_FALSE(account().menuOpen());

    account().toggleMenu();
    gate.escape();
    EXPECT_TRUE(account().menuOpen()) << "Escape hides the popover but leaves the menu";
    EXPECT_EQ(bridge.countOf("close_popover"), 1U);
    choose("w1");
    EXPECT_FALSE(account().menuOpen());
    EXPECT_TRUE(switches().empty()) << "the current workspace is no switch";

    // A workspace record that leaves only one workspace takes the button, and the menu with it.
    account().toggleMenu();
    // resize(1) keeps w1, the current workspace, so the number of choices is the one thing that
    // changes.
    publish([](FrameState& s) { s.workspaces.resize(1); });
    EXPECT_FALSE(account().menuOpen());
}

TEST_F(AccountMenuTest, UnsentChangesBlockASwitchAndSendNothing) {
    signedIn();
    // Offline with one change still pending: a switch now would leave that change behind.
    publish([](FrameState& s) {
        s.online = false;
        s.pending = 1;
    });
    account().toggleMenu();
    choose("w2");
    EXPECT_TRUE(switches().empty());
    // The menu stays open because it is where the message appears.
    EXPECT_TRUE(account().menuOpen());
    EXPECT_EQ(account().menuError(), QString::fromLatin1(kUnsent));
    EXPECT_EQ(gate.generation(), 0);
}

TEST_F(AccountMenuTest, ARefusedSwitchLeavesTheStoreAndShowsTheMessageUntilTheNextRowClick) {
    signedIn();
    // Copied before the click, so the expected log can be built as this copy plus the entries the
    // switch attempt adds.
    const auto logBefore = services.log;
    account().toggleMenu();
    choose("w2");
    ASSERT_EQ(switches().size(), 1U);
    EXPECT_EQ(switches()[0].workspaceId, "w2");
    EXPECT_TRUE(account().switching());
    choose("w2");
    EXPECT_EQ(switches().size(), 1U) << "rows wait for the answer";

    switches()[0].done("You are not a member of that workspace.");
    EXPECT_FALSE(account().switching());
    EXPECT_TRUE(account().menuOpen());
    EXPECT_EQ(account().menuError(), QStringLiteral("You are not a member of that workspace."));
    auto held = logBefore;
    // The hold belongs to the attempt and the release to its refusal. The number after # is 0 for
    // the first view and 1 for the one that follows a successful switch.
    held.insert(held.end(), {"hold https://time.example.com|u1#0", "release https://time.example.com|u1#0"});
    EXPECT_EQ(services.log, held) << "the store is neither stopped nor cleared, and takes changes again";
    EXPECT_EQ(gate.generation(), 0);

    // Two toggles close and reopen the menu; the message outlives both.
    account().toggleMenu();
    account().toggleMenu();
    EXPECT_EQ(account().menuError(), QStringLiteral("You are not a member of that workspace."));
    choose("w2");
    EXPECT_EQ(account().menuError(), QString()) << "a click on a row clears the message";
    // The refusal ended the first attempt, so this click is accepted and sends a second request,
    // unlike the click made while switching.
    EXPECT_EQ(switches().size(), 2U);
}

TEST_F(AccountMenuTest, ASuccessfulSwitchReplacesTheViewWithAClosedMenu) {
    signedIn();
    // Kept to compare addresses; it is not dereferenced after the switch.
    auto* first = gate.main();
    account().toggleMenu();
    choose("w2");
    switches()[0].done(std::nullopt);
    ASSERT_NE(gate.main(), first);
    EXPECT_EQ(gate.generation(), 1);
    // The new workspace has not published a ready state yet.
    EXPECT_EQ(gate.main()->screen(), QStringLiteral("loading"));
    EXPECT_FALSE(account().menuOpen());
    EXPECT_EQ(account().menuError(), QString());
}

TEST_F(AccountMenuTest, AnAnswerForAViewThatHasGoneChangesNothing) {
    signedIn();
    account().toggleMenu();
    choose("w2");
    // Copied out, because the answer is to be given after the view that asked is gone.
    auto late = switches()[0].done;
    publish([](FrameState& s) { s.authError = true; });
    ASSERT_EQ(gate.state(), QStringLiteral("signedOut"));
    // A late success must not build another workspace, so the number created so far is the
    // reference.
    const auto created = services.created.size();
    late(std::nullopt);
    EXPECT_EQ(gate.state(), QStringLiteral("signedOut"));
    EXPECT_EQ(services.created.size(), created);
}

TEST_F(AccountMenuTest, PinningFollowsTheWorkspaceRecordOncePerMainView) {
    struct Case {
        const char* name;
        std::vector<WorkspaceChoice> workspaces;
        std::optional<bool> pinned;
        std::size_t requests;
    };
    // One request is expected when there are several workspaces and the record says false. An
    // absent flag is not taken for false, and a single workspace needs no pinning.
    const Case cases[] = {
        {"two, not pinned", kTwo, false, 1},
        {"two, pinned", kTwo, true, 0},
        {"two, pinned absent", kTwo, std::nullopt, 0},
        {"one, not pinned", {{"w1", "Acme", "owner"}}, false, 0},
    };
    for (const auto& c : cases) {
        // Fresh services and a fresh gate for each case, so that requests are counted from zero.
        FakeSessionServices localServices{flows};
        ui::SessionGate localGate{localServices, scheduler, shell, 400};
        localGate.start();
        localServices.pendingRead(kGateSession);
        auto& store = localServices.latest();
        store.state.ready = true;
        store.state.workspaceId = "w1";
        store.state.workspaces = c.workspaces;
        store.state.workspacePinned = c.pinned;
        store.publish();
        // The repeats, one identical and one with just a notice added, must not ask again: the
        // first case still ends with one request after three publishes.
        store.publish();
        store.state.notices = {{"n1", "Entry changed on another device"}};
        store.publish();
        ASSERT_EQ(store.switches.size(), c.requests) << c.name;
        if (c.requests > 0) {
            EXPECT_EQ(store.switches[0].workspaceId, "w1") << c.name;
        }
    }
}

TEST_F(AccountMenuTest, PinningWaitsForTheCurrentIdAndRunsAgainForEachNewView) {
    launch(kGateSession);
    publish([](FrameState& s) {
        s.workspaces = kTwo;
        s.workspacePinned = false;
    });
    EXPECT_TRUE(switches().empty()) << "no current workspace known yet";
    publish([](FrameState& s) {
        s.ready = true;
        s.workspaceId = "w1";
    });
    ASSERT_EQ(switches().size(), 1U);
    // Pinning is not something the user asked for, so its failure leaves no message in the menu.
    switches()[0].done("HTTP 500"); // ignored
    EXPECT_EQ(account().menuError(), QString());

    // A user switch answered with success builds a new view, whose record pins once more.
    account().toggleMenu();
    choose("w2");
    // Index 0 is the pinning request and index 1 the row click.
    ASSERT_EQ(switches().size(), 2U);
    switches()[1].done(std::nullopt);
    publish([](FrameState& s) {
        s.ready = true;
        s.workspaceId = "w2";
        s.workspaces = kTwo;
        s.workspacePinned = false;
    });
    // switches() now reads the new workspace's list, so the count starts over and its one entry is
    // the pinning of w2.
    ASSERT_EQ(switches().size(), 1U);
    EXPECT_EQ(switches()[0].workspaceId, "w2");
}

TEST_F(AccountMenuTest, SignOutClearsTheStoreThenEndsTheSessionThenShowsSignIn) {
    signedIn();
    account().signOut();
    EXPECT_EQ(std::vector<std::string>(services.log.end() - 3, services.log.end()),
              (std::vector<std::string>{"stop https://time.example.com|u1#0", "clear https://time.example.com|u1#0",
                                        "sign out u1"}));
    EXPECT_EQ(gate.state(), QStringLiteral("signingOut"));
    EXPECT_EQ(gate.main(), nullptr);
    EXPECT_EQ(gate.signIn(), nullptr);
    // A second sign-out while the first is still running is ignored.
    gate.signOut();
    EXPECT_EQ(std::count(services.log.begin(), services.log.end(), "sign out u1"), 1);

    ASSERT_TRUE(services.pendingSignOut);
    // The gate stays in `signingOut` until this held callback runs.
    services.pendingSignOut();
    EXPECT_EQ(gate.state(), QStringLiteral("signedOut"));
    EXPECT_NE(gate.signIn(), nullptr);
    // Signing out leaves the generation alone; a successful switch raises it.
    EXPECT_EQ(gate.generation(), 0);
}

TEST_F(AccountMenuTest, SignOutFromAGuestWorkspaceAfterASwitch) {
    signedIn();
    account().toggleMenu();
    choose("w2");
    switches()[0].done(std::nullopt);
    publish([](FrameState& s) {
        s.ready = true;
        s.guest = true;
        s.workspaceId = "w2";
        s.workspaces = kTwo;
    });
    ASSERT_EQ(gate.main()->screen(), QStringLiteral("guest"));
    account().signOut();
    EXPECT_EQ(services.log.back(), "sign out u1");
    // The suffix #1 shows that the store of the view built by the switch is cleared, not the first
    // one.
    EXPECT_NE(std::find(services.log.begin(), services.log.end(), "clear https://time.example.com|u1#1"),
              services.log.end());
    services.pendingSignOut();
    EXPECT_EQ(gate.state(), QStringLiteral("signedOut"));
}

TEST_F(AccountMenuTest, OpenTimesheetOpensTheWebApp) {
    signedIn();
    account().openTimesheet();
    EXPECT_EQ(bridge.openedUrls(), (std::vector<std::string>{"https://time.example.com/app"}));
}

} // namespace
} // namespace wrenfold::uitest
