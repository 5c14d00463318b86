// The program's UI layer as it runs in wrenfold-timer (production ports, the shell's keychain
// commands over a throwaway keyring, the real screens in a window) against the local service,
// driven through the screens as a user would.
#include "core/CalendarDay.h"
#include "devserver/DevServer.h"
#include "runtime/QtRuntime.h"
#include "shell/bridge/CommandRegistry.h"
#include "shell/bridge/EventHub.h"
#include "shell/bridge/InProcessShellBridge.h"
#include "shell/bridge/UrlOpener.h"
#include "shell/signin/SignInCommands.h"
#include "tests/devserver/DemoSignIn.h"
#include "tests/shell/signin/KeychainTestSupport.h"
#include "tests/support/EventLoopWait.h"
#include "tests/ui/SceneDriver.h"
#include "ui/app/DesktopUi.h"

#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib> // setenv

namespace wrenfold::uitest {
namespace {

using nlohmann::json;
using test::processEventsUntil;

using devserver::kDemoEmail;
using devserver::kDemoPassword;

// Each test gets its own server, storage directory, runtime and window. Members are destroyed in
// reverse order of declaration, so the window goes before the UI, the UI before the runtime, and
// the runtime before the bridge it was created with. Keep that order when adding members.
class DesktopEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(appData_.isValid());
        devserver::DevServerOptions options;
        // Port 0 lets the system pick a free port; the one it picked comes back in started.port,
        // and the helpers build their requests from it.
        options.port = 0;
        options.seed = "demo";
        options.devAdmin = true;
        options.keepAliveMs = 500;
        options.threads = 16;
        server_ = std::make_unique<devserver::DevServer>(options);
        const auto started = server_->start();
        ASSERT_TRUE(started.ok) << started.error;
        port_ = started.port;
        // Set before the runtime and the UI are made, so the address is in place when they look
        // for it. The final 1 overwrites the value an earlier test left, which may name another
        // port.
        setenv("WRENFOLD_SERVER_URL", ("http://127.0.0.1:" + std::to_string(port_)).c_str(), 1);

        ASSERT_TRUE(signIn_.registerInto(registry_));
        // Takes the place of the tray title: it records every timer the UI sends and confirms the
        // command. A missing "timer" is stored as null, so timers_.back() is an object while a
        // timer is shown and null once the title is cleared.
        ASSERT_TRUE(registry_.add("set_timer", [this](const json& args, const CommandReply& reply) {
            timers_.push_back(args.value("timer", json()));
            reply.ok();
        }));
        RuntimeOpen opened = QtRuntime::create(bridge_, {appData_.filePath("storage.sqlite3").toStdString()});
        ASSERT_TRUE(opened.runtime) << opened.error;
        qt_ = std::move(opened.runtime);
        ui_ = std::make_unique<ui::DesktopUi>(qt_->runtime(), 400);
        ui_->start(ui::UpdateChecks::On);
        window_.resize(360, 520);
        ASSERT_TRUE(ui_->buildScene(window_));
        window_.show();
        window_.requestActivate();
    }

    void TearDown() override {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, so the server may not
        // exist yet. The offline test has already stopped it by this point, and there stop() runs
        // a second time.
        if (server_) server_->stop();
        // The next test starts signed out.
        wrenfold::testing::run(QStringLiteral("secret-tool"),
                               {QStringLiteral("clear"), QStringLiteral("server"), QStringLiteral("Wrenfold Timer"),
                                QStringLiteral("user"), QStringLiteral("session-token")});
    }

    // Waits for an item to show, or for its text.
    bool shows(const char* objectName, int limitMs = 10'000) {
        // Processes events between looks at the scene, so the UI keeps working while the test
        // waits. The result is false once limitMs has passed.
        return processEventsUntil([&] { return scene_.visible(QString::fromLatin1(objectName)); }, limitMs);
    }
    bool reads(const char* objectName, const QString& text) {
        return processEventsUntil([&] { return scene_.text(QString::fromLatin1(objectName)) == text; });
    }

    // Starts from the sign-in screen and submits with the Return key, not a button. It comes back
    // only when the day view is up, with a longer limit because sign-in and the first load both
    // have to finish.
    void signInWithPassword() {
        ASSERT_TRUE(shows("signInTitle"));
        scene_.type(QStringLiteral("emailField"), QString::fromLatin1(kDemoEmail));
        scene_.type(QStringLiteral("passwordField"), QString::fromLatin1(kDemoPassword));
        scene_.key(Qt::Key_Return);
        ASSERT_TRUE(shows("dayLabel", 20'000)) << "the day view never showed";
    }

    // Uses the runtime's own clock and a fixed zone, so the day does not depend on the time zone
    // of the machine running the test.
    std::string today() { return dateInZone(qt_->scheduler().nowMs(), "Europe/Copenhagen"); }

    // The service's copy of the user's entries, read with a token of its own.
    json serviceEntries(const std::string& from, const std::string& to) {
        httplib::Client http("127.0.0.1", port_);
        const std::string path = "/api/v1/time-entries?from=" + from + "&to=" + to;
        // The first round may use a token kept from an earlier call. If that fails, it is dropped
        // and the second round signs in for a new one. When both fail the result is an empty
        // object, which callers read through value() with a default.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (serviceToken_.empty()) serviceToken_ = devserver::test::demoToken(port_);
            auto answer = http.Get(path, {{"authorization", "Bearer " + serviceToken_}});
            if (answer && answer->status == 200) return json::parse(answer->body);
            serviceToken_.clear(); // revoked with the user's other tokens: sign in again
        }
        return json::object();
    }
    // Looks through the last 30 days up to today and returns null when the id is not among them,
    // so a test must not index the result before it knows that the entry exists.
    json serviceEntry(const std::string& id) {
        const json all = serviceEntries(addDays(today(), -30), today());
        for (const json& entry : all.value("entries", json::array()))
            if (entry["id"] == id) return entry;
        return json();
    }
    // Waits until the service's copy of the entry meets the condition.
    bool serviceSees(const std::string& id, const std::function<bool(const json&)>& condition) {
        // Every round asks the service again. An entry that is not found, or a request that
        // failed, counts as "not yet", so the condition is not called with null.
        return processEventsUntil([&] {
            const json entry = serviceEntry(id);
            return !entry.is_null() && condition(entry);
        });
    }

    // The user's local items of the store (cache or queue), as the program left them.
    std::optional<std::string> localItem(const char* suffix) {
        // The key joins the server's URL, the user's id and the suffix, so it must match the URL
        // given in SetUp down to the port.
        const std::string key = "wrenfold:http://127.0.0.1:" + std::to_string(port_) + "|user-demo:" + suffix;
        return qt_->storage().get(key);
    }
    // Looks the token up by the same two attributes that TearDown clears. The tests read empty
    // output as "no token stored".
    static QString keychainToken() {
        return wrenfold::testing::run(QStringLiteral("secret-tool"),
                                      {QStringLiteral("lookup"), QStringLiteral("server"),
                                       QStringLiteral("Wrenfold Timer"), QStringLiteral("user"),
                                       QStringLiteral("session-token")});
    }
    // The service's current workspace for the demo user.
    std::string serviceWorkspace() {
        // Makes a single attempt and returns an empty string on failure. Unlike serviceEntries, it
        // keeps the token it used, so it does not recover from a revoked one by itself.
        httplib::Client http("127.0.0.1", port_);
        if (serviceToken_.empty()) serviceToken_ = devserver::test::demoToken(port_);
        auto answer = http.Get("/api/v1/bootstrap", {{"authorization", "Bearer " + serviceToken_}});
        if (!answer || answer->status != 200) return {};
        return json::parse(answer->body)["workspace"].value("id", "");
    }
    void openWorkspaceRow(const char* row) {
        // Clicks the button only while the menu is hidden, so this works both from a closed menu
        // and from one still open after a refused switch.
        if (!scene_.visible(QStringLiteral("workspaceMenu"))) scene_.click(QStringLiteral("workspaceButton"));
        ASSERT_TRUE(shows(row));
        scene_.click(QString::fromLatin1(row));
    }

    QTemporaryDir appData_;
    std::unique_ptr<devserver::DevServer> server_;
    int port_ = 0;
    // The test's own session with the service, separate from the app's. It is fetched on first use
    // and shared by the helpers and by the tests that make requests directly.
    std::string serviceToken_;
    EventHub events_;
    CommandRegistry registry_;
    SignInCommands signIn_{events_, [] {}};
    // Reports success for every URL and opens nothing, so no browser starts during a test.
    UrlOpener opener_{[](const QUrl&) { return true; }};
    // Declared after the three objects it is built from, because members are initialised in order
    // of declaration.
    InProcessShellBridge bridge_{registry_, events_, opener_};
    std::vector<json> timers_;
    std::unique_ptr<QtRuntime> qt_;
    std::unique_ptr<ui::DesktopUi> ui_;
    QQuickWindow window_;
    SceneDriver scene_{window_};
};

TEST_F(DesktopEndToEndTest, ARevokedSessionAsksAgainAndSignInSendsTheChangesThatWaited) {
    signInWithPassword();
    EXPECT_EQ(scene_.text(QStringLiteral("dayLabel")), QStringLiteral("Today"));
    ASSERT_TRUE(shows("timerCard")) << "the demo's running timer";
    EXPECT_EQ(scene_.text(QStringLiteral("timerNotes")), QStringLiteral("Stand-up"));
    scene_.saveScreenshot(QStringLiteral("desktop-signed-in"));

    httplib::Client admin("127.0.0.1", port_);
    // Revokes on the service's side only. The app still holds its old token when Stop is clicked,
    // and learns of the loss from the service.
    ASSERT_EQ(admin.Post("/dev-admin/revoke", json{{"email", kDemoEmail}}.dump(), "application/json")->status, 200);
    scene_.click(QStringLiteral("stopButton"));
    // There is no wait here on purpose: the card has to be gone when the click returns, without an
    // answer from the service.
    EXPECT_FALSE(scene_.visible(QStringLiteral("timerCard"))) << "stopped at once, locally";
    ASSERT_TRUE(shows("signInTitle")) << "the refused token ends the session";
    EXPECT_EQ(scene_.text(QStringLiteral("serverField")),
              QString::fromStdString("http://127.0.0.1:" + std::to_string(port_)));
    // timerStartedAt is a number while the timer runs and null once it is stopped. This request
    // uses the test's own token, so it works while the app is signed out.
    EXPECT_TRUE(serviceEntry("seed-entry-02")["timerStartedAt"].is_number()) << "nothing reached the service yet";

    signInWithPassword();
    // Nothing is clicked after signing in, so the stop can only come from the change kept across
    // the lost session.
    EXPECT_TRUE(serviceSees("seed-entry-02", [](const json& e) { return e["timerStartedAt"].is_null(); }))
        << "the stop that waited was sent after signing in again";
    EXPECT_FALSE(scene_.visible(QStringLiteral("timerCard")));
}

TEST_F(DesktopEndToEndTest, TimersStartFromTheFormStopFromTheTrayAndTimeGoesToAnotherDay) {
    signInWithPassword();
    // The check for an empty list comes first because back() needs at least one element. Later
    // waits can leave it out, since timers_ only grows.
    ASSERT_TRUE(processEventsUntil([&] { return !timers_.empty() && timers_.back().is_object(); }))
        << "the running timer goes to the tray title";

    // Sends the event through the same hub the bridge was given, in place of a click in the tray
    // menu.
    events_.emitEvent("tray-action", "stop");
    ASSERT_TRUE(processEventsUntil([&] { return !scene_.visible(QStringLiteral("timerCard")); }));
    EXPECT_TRUE(processEventsUntil([&] { return timers_.back().is_null(); })) << "the tray title is cleared";
    EXPECT_TRUE(serviceSees("seed-entry-02", [](const json& e) { return e["timerStartedAt"].is_null(); }));

    scene_.type(QStringLiteral("notesField"), QStringLiteral("Release notes"));
    // With notes but no duration, submitting starts a timer. Further down, the same button with
    // 1:30 filled in adds finished time instead.
    scene_.click(QStringLiteral("submitButton"));
    ASSERT_TRUE(shows("timerCard"));
    EXPECT_EQ(scene_.text(QStringLiteral("timerNotes")), QStringLiteral("Release notes"));
    ASSERT_TRUE(processEventsUntil([&] { return timers_.back().is_object(); }));
    scene_.saveScreenshot(QStringLiteral("desktop-timer-running"));
    // The service reports the running entry in a member of its own. If that is absent or the
    // request failed, the default null fails is_object(), and the wait goes on.
    ASSERT_TRUE(processEventsUntil([&] {
        const json running = serviceEntries(addDays(today(), -30), today()).value("running", json());
        return running.is_object() && running["notes"] == "Release notes";
    })) << "the service runs the new timer";

    scene_.click(QStringLiteral("previousDay"));
    ASSERT_TRUE(reads("dayLabel", QStringLiteral("Yesterday")));
    scene_.click(QStringLiteral("addTimeLink"));
    scene_.type(QStringLiteral("durationField"), QStringLiteral("1:30"));
    scene_.type(QStringLiteral("notesField"), QStringLiteral("Invoices"));
    scene_.click(QStringLiteral("submitButton"));
    const std::string yesterday = addDays(today(), -1);
    // The range starts and ends on the same day, so a match also proves the date. 1:30 is 90
    // minutes, or 90 * 60 = 5400 seconds.
    EXPECT_TRUE(processEventsUntil([&] {
        for (const json& entry : serviceEntries(yesterday, yesterday).value("entries", json::array()))
            if (entry["notes"] == "Invoices" && entry["accumulatedSeconds"] == 5400) return true;
        return false;
    })) << "1:30 was added to "
        << yesterday;
}

TEST_F(DesktopEndToEndTest, RowsOpenTheEditorThatSavesAndDeletes) {
    signInWithPassword();
    // Entries of the last week: step back to the day of an unlocked one and of the invoiced one.
    const std::string unlockedDay = serviceEntry("seed-entry-03")["spentDate"];
    const std::string lockedDay = serviceEntry("seed-entry-09")["spentDate"];

    // One click goes back one day: an entry dated three days ago needs three clicks, and one dated
    // today needs none.
    for (std::int64_t i = 0; i < daysBetween(unlockedDay, today()); ++i) scene_.click(QStringLiteral("previousDay"));
    ASSERT_TRUE(shows("entryRow-seed-entry-03"));
    scene_.click(QStringLiteral("entryRow-seed-entry-03"));
    ASSERT_TRUE(shows("editorDuration"));
    // Replaces the text because the editor opens with the entry's current values; typing alone
    // could add to them.
    scene_.replaceText(QStringLiteral("editorDuration"), QStringLiteral("2:15"));
    scene_.replaceText(QStringLiteral("editorNotes"), QStringLiteral("Regression pass, second round"));
    scene_.saveScreenshot(QStringLiteral("desktop-entry-editor"));
    scene_.click(QStringLiteral("editorSave"));
    EXPECT_TRUE(processEventsUntil([&] { return !scene_.visible(QStringLiteral("editorDuration")); }));
    // 2:15 is 2 * 3600 + 15 * 60 = 8100 seconds. Duration and notes are checked on the same
    // answer, so both must have arrived.
    EXPECT_TRUE(serviceSees("seed-entry-03", [](const json& e) {
        return e["accumulatedSeconds"] == 8100 && e["notes"] == "Regression pass, second round";
    }));

    scene_.click(QStringLiteral("entryRow-seed-entry-03"));
    ASSERT_TRUE(shows("editorDelete"));
    scene_.click(QStringLiteral("editorDelete"));
    EXPECT_TRUE(processEventsUntil([&] { return !scene_.visible(QStringLiteral("entryRow-seed-entry-03")); }));
    // The service keeps a deleted entry in its answers and marks it with the time in deletedAt.
    // That is why serviceSees can still find it by id.
    EXPECT_TRUE(serviceSees("seed-entry-03", [](const json& e) { return e["deletedAt"].is_number(); }));

    // Counts from unlockedDay, where the view still stands. The clicks only go back, so the
    // invoiced entry has to lie on that day or an earlier one.
    for (std::int64_t i = 0; i < daysBetween(lockedDay, unlockedDay); ++i) scene_.click(QStringLiteral("previousDay"));
    ASSERT_TRUE(shows("entryRow-seed-entry-09"));
    scene_.click(QStringLiteral("entryRow-seed-entry-09"));
    EXPECT_FALSE(scene_.visible(QStringLiteral("editorDuration"))) << "an invoiced entry does not open";
}

TEST_F(DesktopEndToEndTest, AQueuedCommandBlocksTheSwitchThenTheSecondWorkspaceShowsAndSignOutEndsIt) {
    signInWithPassword();
    ASSERT_TRUE(shows("workspaceButton")) << "the demo user belongs to two workspaces";
    // Waits until the first workspace is in the stored cache. Without this, the later check that
    // its entries are gone could pass on a cache that never held them.
    EXPECT_TRUE(
        processEventsUntil([&] { return localItem("cache").value_or("").find("seed-entry-02") != std::string::npos; }));

    // The service refuses commands for a while: the stop waits in the outbox.
    httplib::Client admin("127.0.0.1", port_);
    // The high count keeps the fault in force through the app's retries, until the DELETE below
    // lifts it. Only the commands path is affected, so reads and the switch request still work.
    ASSERT_EQ(
        admin
            .Post("/dev-admin/faults",
                  json{{"path", "/api/v1/commands"}, {"action", "status"}, {"status", 503}, {"count", 1000}}.dump(),
                  "application/json")
            ->status,
        201);
    scene_.click(QStringLiteral("stopButton"));
    // The switch must be tried while the stop is still unsent, and this label shows that the app
    // is in that state.
    ASSERT_TRUE(reads("syncText", QStringLiteral("Syncing")));
    openWorkspaceRow("workspaceRow-ws-harbor");
    ASSERT_TRUE(
        reads("workspaceError", QStringLiteral("Some changes haven't synced yet. Try again when you're online.")));
    // The switch path has no fault, so a request would have succeeded. Finding the first workspace
    // still current shows that the app refused by itself.
    EXPECT_EQ(serviceWorkspace(), "ws-northwind");
    scene_.saveScreenshot(QStringLiteral("desktop-switch-blocked"));

    ASSERT_EQ(admin.Delete("/dev-admin/faults")->status, 200);
    ASSERT_TRUE(serviceSees("seed-entry-02", [](const json& e) { return e["timerStartedAt"].is_null(); }))
        << "the stop went through once the service took commands again";
    // The service having the stop does not mean that the app has handled the answer. The next
    // switch would be refused again if it came before the app had nothing left to sync.
    ASSERT_TRUE(processEventsUntil([&] { return !scene_.visible(QStringLiteral("syncText")); }, 40'000));

    openWorkspaceRow("workspaceRow-ws-harbor");
    ASSERT_TRUE(reads("guestHeading", QStringLiteral("You're a guest in Harbor & Co.")));
    EXPECT_FALSE(scene_.visible(QStringLiteral("workspaceMenu")));
    EXPECT_EQ(serviceWorkspace(), "ws-harbor");
    // The guest screen can show before the new cache is written, so the storage gets a wait of its
    // own.
    ASSERT_TRUE(
        processEventsUntil([&] { return localItem("cache").value_or("").find("ws-harbor") != std::string::npos; }));
    // The wait above has just found a cache, so the optional holds a value here. The bare prefix
    // matches the id of any seeded entry, not just one.
    EXPECT_EQ(localItem("cache")->find("seed-entry"), std::string::npos) << "nothing of the old workspace stays";
    scene_.saveScreenshot(QStringLiteral("desktop-guest-after-switch"));

    // And back: the day view of the first workspace, loaded afresh.
    openWorkspaceRow("workspaceRow-ws-northwind");
    ASSERT_TRUE(shows("entryRow-seed-entry-02", 20'000));
    EXPECT_EQ(scene_.text(QStringLiteral("dayLabel")), QStringLiteral("Today"));
    EXPECT_EQ(serviceWorkspace(), "ws-northwind");

    // Sign-out from the guest screen.
    openWorkspaceRow("workspaceRow-ws-harbor");
    ASSERT_TRUE(shows("guestHeading"));
    scene_.click(QStringLiteral("signOutButton"));
    ASSERT_TRUE(shows("signInTitle"));
    EXPECT_TRUE(keychainToken().isEmpty()) << "the keychain no longer holds the token";
    // Both items must be absent, not merely empty: sign-out removes the keys themselves.
    EXPECT_FALSE(localItem("cache").has_value());
    EXPECT_FALSE(localItem("queue").has_value());
}

// A switch clears the outbox once the service agrees, so nothing may join it while the request
// is under way; and an answer that breaks off after its success status is still a success.
TEST_F(DesktopEndToEndTest, ASwitchHoldsChangesWhileUnderWayAndAnAnswerCutAfterItsSuccessIsASuccess) {
    signInWithPassword();
    ASSERT_TRUE(shows("workspaceButton"));
    ASSERT_TRUE(processEventsUntil([&] {
        return localItem("cache").value_or("").find("seed-entry-02") != std::string::npos;
    })) << "the demo's running timer";
    httplib::Client admin("127.0.0.1", port_);
    // Plants a fault and returns the HTTP status of that request, 201 when it was accepted. Naming
    // the method matters for expenses, where serviceExpenses reads the same path with GET and must
    // not be hit by the fault meant for POST.
    const auto fault = [&](const char* method, const char* path, const char* action) {
        return admin
            .Post("/dev-admin/faults",
                  json{{"method", method}, {"path", path}, {"action", action}, {"stallMs", 2000}}.dump(),
                  "application/json")
            ->status;
    };

    // The view pins the current workspace first, with a switch request of its own.
    ASSERT_TRUE(processEventsUntil([&] {
        // Until the service reports the pin, the app's own switch request could still be on its
        // way and take the fault meant for the user's switch.
        httplib::Client http("127.0.0.1", port_);
        if (serviceToken_.empty()) serviceToken_ = devserver::test::demoToken(port_);
        auto answer = http.Get("/api/v1/bootstrap", {{"authorization", "Bearer " + serviceToken_}});
        return answer && answer->status == 200 && json::parse(answer->body).value("workspacePinned", false);
    }));
    // The switch's answer is held back; the tray's "Stop timer" arrives meanwhile.
    ASSERT_EQ(fault("POST", "/api/v1/workspace/switch", "delay"), 201);
    openWorkspaceRow("workspaceRow-ws-harbor");
    // Follows the click without a wait, because the stop has to arrive while the switch's answer
    // is still held back for the 2000 ms given as stallMs.
    events_.emitEvent("tray-action", "stop");
    ASSERT_TRUE(reads("noticeText", QStringLiteral("Switching workspace. Try again in a moment.")))
        << "refused where the user can see it, not queued to be cleared";
    scene_.saveScreenshot(QStringLiteral("desktop-change-during-switch"));
    ASSERT_TRUE(reads("guestHeading", QStringLiteral("You're a guest in Harbor & Co.")));
    EXPECT_EQ(serviceWorkspace(), "ws-harbor");

    // The service switches, then its answer breaks off halfway through the body.
    ASSERT_EQ(fault("POST", "/api/v1/workspace/switch", "cut-body"), 201);
    openWorkspaceRow("workspaceRow-ws-northwind");
    ASSERT_TRUE(shows("entryRow-seed-entry-02", 20'000)) << "the switch the service made is shown as made";
    EXPECT_EQ(serviceWorkspace(), "ws-northwind");
    // Had the stop been queued and sent later, timerStartedAt would be null by now. A timer that
    // still runs shows that the change was refused for good.
    EXPECT_TRUE(serviceSees("seed-entry-02", [](const json& e) { return !e["timerStartedAt"].is_null(); }))
        << "the refused stop never reached the service";

    // An expense whose answer breaks off after 201 was created: the editor closes as saved.
    const auto serviceExpenses = [&] {
        // Counts the user's own expenses of today with the token fetched above. A failed request
        // gives 0, the same as an empty day.
        httplib::Client http("127.0.0.1", port_);
        auto answer = http.Get("/api/v1/expenses?from=" + today() + "&to=" + today() + "&mine=true",
                               {{"authorization", "Bearer " + serviceToken_}});
        return answer && answer->status == 200 ? json::parse(answer->body).value("expenses", json::array()).size()
                                               : std::size_t{0};
    };
    // Counted before the fault is planted and the editor opened, so the comparison at the end does
    // not depend on how many expenses the seed holds.
    const std::size_t before = serviceExpenses();
    ASSERT_EQ(fault("POST", "/api/v1/expenses", "cut-body"), 201);
    scene_.click(QStringLiteral("addExpenseButton"));
    ASSERT_TRUE(shows("expenseAmount"));
    scene_.type(QStringLiteral("expenseAmount"), QStringLiteral("12"));
    // Ctrl+Return saves from within the amount field.
    scene_.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return !scene_.visible(QStringLiteral("expenseEditor")); }))
        << scene_.text(QStringLiteral("expenseError")).toStdString();
    EXPECT_TRUE(shows("expenseSection")) << "the day's list reloads with it";
    // Exactly one more: 0 would mean that the save was lost, and 2 that the app sent it again
    // after the broken answer.
    EXPECT_EQ(serviceExpenses(), before + 1) << "one expense, and no reason to press Save again";
}

TEST_F(DesktopEndToEndTest, SigningOutOfflineReturnsAtOnceAndLeavesNothingBehind) {
    signInWithPassword();
    ASSERT_FALSE(keychainToken().isEmpty());
    // The title must hold a timer before sign-out, or the check for null at the end would prove
    // nothing.
    ASSERT_TRUE(processEventsUntil([&] { return !timers_.empty() && timers_.back().is_object(); }));
    // From here on the service helpers cannot be used; the remaining checks read the screens, the
    // storage, the keychain and timers_.
    server_->stop();
    scene_.click(QStringLiteral("addTimeLink"));
    scene_.type(QStringLiteral("durationField"), QStringLiteral("0:45"));
    scene_.type(QStringLiteral("notesField"), QStringLiteral("Offline notes"));
    scene_.click(QStringLiteral("submitButton"));
    ASSERT_TRUE(reads("syncText", QStringLiteral("Offline")));
    // Read straight from storage with no further wait, so the entry has to be stored by the time
    // the label says "Offline".
    ASSERT_NE(localItem("queue").value_or("").find("Offline notes"), std::string::npos)
        << "the entry waits in the outbox";

    scene_.click(QStringLiteral("signOutButton"));
    ASSERT_TRUE(shows("signInTitle")) << "the failed request does not hold the sign-out up";
    EXPECT_TRUE(keychainToken().isEmpty());
    EXPECT_FALSE(localItem("cache").has_value());
    EXPECT_FALSE(localItem("queue").has_value()) << "the unsent entry is dropped";
    EXPECT_TRUE(timers_.back().is_null()) << "the signed-out user's timer leaves the tray title";

    // The next start finds no session.
    ui::DesktopUi next(qt_->runtime(), 400);
    next.start(ui::UpdateChecks::On);
    QQuickWindow window;
    window.resize(360, 520);
    ASSERT_TRUE(next.buildScene(window));
    window.show();
    SceneDriver scene{window};
    EXPECT_TRUE(processEventsUntil([&] { return scene.visible(QStringLiteral("signInTitle")); }));
}

} // namespace
} // namespace wrenfold::uitest
