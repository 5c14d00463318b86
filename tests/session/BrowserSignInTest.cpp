/*
 * Follows a browser sign-in from the first request to the stored session, with shell, HTTP,
 * storage and clock all faked. The flow asks the shell to listen, and once a port comes back it
 * opens a page whose address carries that port and a fresh state. A callback event with the same
 * state then leads to one code exchange, whose answer gives the session. The start helper takes a
 * test as far as the wait for the callback; from there each test sends an event, moves the clock
 * or cancels, and reads the fixture's shared outcome.
 */
#include "tests/session/SessionTestFixture.h"

namespace wrenfold::test {
namespace {

class BrowserSignInTest : public SessionTest {
protected:
    // Starts a browser sign-in and answers oauth_listen with a port; answers the opened URL's state.
    std::string start(const std::string& provider = "google", int port = 51234) {
        run([&](auto done) { flows.signInWithBrowser("s.example/", provider, done); });
        // The subscription must exist before the shell answers with a port, or a callback that
        // comes right after could be missed.
        EXPECT_EQ(fakes.bridge.listenerCount("oauth-callback"), 1u);
        EXPECT_TRUE(fakes.bridge.answerNext("oauth_listen", BridgeAnswer::success(port)));
        // If the page could not be opened there may be no address to take a state from, so the
        // caller gets an empty string.
        if (fakes.bridge.openedUrls().empty()) return {};
        const std::string& url = fakes.bridge.openedUrls().back();
        const std::string marker = "&state=";
        // The state is cut out by its length of 32 because &provider= follows it in the address.
        return url.substr(url.find(marker) + marker.size(), 32);
    }
};

TEST_F(BrowserSignInTest, OpensThePageExchangesTheCodeOnceAndStoresTheSession) {
    const std::string state = start("apple");
    ASSERT_EQ(fakes.bridge.openedUrls().size(), 1u);
    EXPECT_EQ(fakes.bridge.openedUrls()[0],
              "https://s.example/desktop-auth?port=51234&state=" + state + "&provider=apple");
    EXPECT_EQ(state.size(), 32u);
    EXPECT_EQ(fakes.bridge.argsOf("oauth_listen"), (std::vector<nlohmann::json>{{{"state", state}}}))
        << "the receiver refuses callbacks with any other state";
    // Nothing goes to the server until the browser has called back.
    EXPECT_EQ(fakes.http.count(), 0u);

    fakes.bridge.emitEvent("oauth-callback", {{"code", "c0de"}, {"state", state}});
    EXPECT_EQ(fakes.bridge.listenerCount("oauth-callback"), 0u) << "the subscription ends with the wait";
    ASSERT_EQ(fakes.http.count(), 1u);
    auto& exchange = fakes.http.last();
    EXPECT_EQ(exchange.url(), "https://s.example/api/v1/desktop-auth/exchange");
    EXPECT_EQ(exchange.jsonBody(), (nlohmann::json{{"code", "c0de"}, {"state", state}}));
    for (const char* header : {"x-timezone", "authorization", "cookie"}) EXPECT_FALSE(exchange.hasHeader(header));

    fakes.bridge.emitEvent("oauth-callback", {{"code", "again"}, {"state", state}});
    EXPECT_EQ(fakes.http.count(), 1u) << "a second callback changes nothing";

    exchange.replyJson(200, {{"token", "tok-b"}, {"user", {{"id", "u9"}}}});
    EXPECT_EQ(*outcome, SignInOutcome{(Session{"https://s.example", "tok-b", "u9"})});
    EXPECT_EQ(keychain, "tok-b");
    EXPECT_EQ(storage.lastSignInMethod(), "apple");
    EXPECT_EQ(fakes.scheduler.pendingCount(), 0u) << "the time limit is cancelled";
}

TEST_F(BrowserSignInTest, EachAttemptHasItsOwnState) {
    const std::string first = start();
    // Moving the clock by the whole limit ends the first attempt. Otherwise its listener might
    // still be there when start expects exactly one.
    fakes.scheduler.advance(BrowserCallbackWaiter::kDefaultLimitMs);
    const std::string second = start();
    EXPECT_NE(first, second);
}

TEST_F(BrowserSignInTest, AMismatchedStateSendsNoExchange) {
    const std::string state = start();
    // One extra character at the end is enough for a refusal: the state has to match as a whole,
    // not just at its beginning.
    fakes.bridge.emitEvent("oauth-callback", {{"code", "c0de"}, {"state", state + "x"}});
    EXPECT_EQ(message(), "Sign-in response didn't match. Try again.");
    EXPECT_EQ(fakes.http.count(), 0u);
    EXPECT_FALSE(keychain.has_value());
}

TEST_F(BrowserSignInTest, TimesOutAfter300Seconds) {
    start();
    // 299999 + 1 ms checks the limit on both sides: still waiting one millisecond before 300
    // seconds, over exactly at it.
    fakes.scheduler.advance(299999);
    EXPECT_FALSE(outcome.has_value());
    fakes.scheduler.advance(1);
    EXPECT_EQ(message(), "Sign-in timed out. Try again.");
    EXPECT_EQ(fakes.bridge.listenerCount("oauth-callback"), 0u);
    // The late callback carries the right state (7 is the length of "&state="), so it is the ended
    // wait that keeps it from starting an exchange.
    const std::string late = fakes.bridge.openedUrls().back();
    fakes.bridge.emitEvent("oauth-callback", {{"code", "c"}, {"state", late.substr(late.find("&state=") + 7, 32)}});
    EXPECT_EQ(fakes.http.count(), 0u);
}

TEST_F(BrowserSignInTest, CancellingEndsTheWaitAndALateCallbackSignsNoOneIn) {
    const std::string state = start();
    flows.cancelBrowserSignIn();
    // Cancelling answers the caller with a fixed text, unlike destroying the flows, which stays
    // silent.
    EXPECT_EQ(message(), SignInFlows::kBrowserSignInCancelled);
    EXPECT_EQ(fakes.bridge.listenerCount("oauth-callback"), 0u);
    fakes.bridge.emitEvent("oauth-callback", {{"code", "c0de"}, {"state", state}});
    EXPECT_EQ(fakes.http.count(), 0u) << "no exchange";
    EXPECT_FALSE(keychain.has_value());
    flows.cancelBrowserSignIn(); // nothing waits: nothing happens
}

TEST_F(BrowserSignInTest, ShellFailuresAreRaisedAsTheyStand) {
    // The start helper always answers with a port, so the refused listen is played by hand. Its
    // failure must also clear the listener and the timer.
    run([&](auto done) { flows.signInWithBrowser("s.example", "sso", done); });
    ASSERT_TRUE(fakes.bridge.answerNext("oauth_listen", BridgeAnswer::failure("Address already in use")));
    EXPECT_EQ(message(), "Address already in use");
    EXPECT_TRUE(fakes.bridge.openedUrls().empty());
    EXPECT_EQ(fakes.bridge.listenerCount("oauth-callback"), 0u);
    EXPECT_EQ(fakes.scheduler.pendingCount(), 0u);

    // Here the listening succeeds and opening the page fails; the shell's text must come through
    // unchanged in this case too.
    fakes.bridge.setOpenUrlError("No browser is set up");
    start("sso");
    EXPECT_EQ(message(), "No browser is set up");
}

TEST_F(BrowserSignInTest, NeedsTheDesktopApp) {
    // Outside the shell nothing can listen for the callback, so the flow must end before it asks
    // for oauth_listen.
    fakes.bridge.setInsideShell(false);
    run([&](auto done) { flows.signInWithBrowser("s.example", "google", done); });
    EXPECT_EQ(message(), "Browser sign-in needs the desktop app");
    EXPECT_EQ(fakes.bridge.countOf("oauth_listen"), 0u);
}

TEST_F(BrowserSignInTest, ExchangeFailures) {
    // A lost connection shows its own text and a JSON refusal shows its title. An answer with
    // neither a usable session nor a title falls back to "Sign-in failed".
    struct Case {
        std::function<void(FakeHttp::Exchange&)> answer;
        const char* message;
    } cases[] = {
        {[](auto& e) { e.fail("Connection reset by peer"); }, "Connection reset by peer"},
        {[](auto& e) {
             e.replyJson(400, {{"title", "That sign-in link was already used."}});
         },
         "That sign-in link was already used."},
        {[](auto& e) {
             // A token without a user is not a session, so it must not reach the keychain either.
             e.replyJson(200, {{"token", "t"}});
         },
         "Sign-in failed"},
        {[](auto& e) { e.reply(502, "bad gateway"); }, "Sign-in failed"},
    };
    for (const Case& c : cases) {
        // Each pass starts a new attempt in the same fixture, so the exchange to answer is the
        // last one and not the only one.
        const std::string state = start();
        fakes.bridge.emitEvent("oauth-callback", {{"code", "c"}, {"state", state}});
        c.answer(fakes.http.last());
        EXPECT_EQ(message(), c.message);
        EXPECT_FALSE(keychain.has_value());
    }
}

TEST_F(BrowserSignInTest, DestroyingTheFlowsEndsTheWaitSilently) {
    // A separate instance is used so that it can be destroyed in the middle of its wait while the
    // fixture's fakes live on.
    auto own = std::make_unique<SignInFlows>(runtime, storage);
    bool answered = false;
    own->signInWithBrowser("s.example", "google", [&](const SignInOutcome&) { answered = true; });
    own.reset();
    EXPECT_EQ(fakes.scheduler.pendingCount(), 0u);
    EXPECT_EQ(fakes.bridge.listenerCount("oauth-callback"), 0u);
    // The shell's answer arrives after its flow is gone. It must neither open a page nor call
    // back, and neither may the passing of the time limit.
    fakes.bridge.answerNext("oauth_listen", BridgeAnswer::success(4000));
    fakes.scheduler.advance(BrowserCallbackWaiter::kDefaultLimitMs);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(fakes.bridge.openedUrls().empty());
}

} // namespace
} // namespace wrenfold::test
