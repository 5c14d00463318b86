/*
 * Runs sign-in and sign-out as chains of callbacks that end in a single `done`. Password and
 * second-factor answers meet in `completeSignIn`, the browser flow trades its code for
 * credentials, and both pass through `finishWithCredentials`, which stores the session before
 * reporting it. Callbacks given to `browser_` and `storage_` are guarded by `alive_`; those given
 * to `fetch_` are not, since `HttpFetch` runs none after its own destruction.
 */
#include "session/SignInFlows.h"

#include "session/ServerUrl.h"
#include "session/SignInAnswers.h"
#include "session/SignInState.h"

#include <nlohmann/json.hpp>

namespace wrenfold {

namespace {

HttpRequest jsonPost(const std::string& url, const nlohmann::json& body, HttpHeaders extra = {}) {
    HttpHeaders headers{{"content-type", "application/json"}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    return HttpRequest{"POST", url, std::move(headers), body.dump()};
}

std::string cantReach(const std::string& server) { return "Can't reach " + server; }

} // namespace

SignInFlows::SignInFlows(const Runtime& runtime, SessionStorage& storage)
    : random_(runtime.random),
      storage_(storage),
      fetch_(runtime.http),
      browser_(runtime.bridge, runtime.scheduler) {}

void SignInFlows::fetchAuthProviders(const std::string& serverText, std::function<void(AuthProviders)> done) {
    const std::string server = normalizeServerUrl(serverText);
    fetch_.send(HttpRequest{"GET", server + "/api/v1/auth-providers", {}, std::nullopt},
                [done = std::move(done)](HttpOutcome outcome) {
                    // A network failure looks the same to the caller as a server that offers no
                    // providers.
                    done(outcome.answer ? readAuthProviders(*outcome.answer) : AuthProviders{});
                });
}

void SignInFlows::signInWithPassword(const std::string& serverText, const std::string& email,
                                     const std::string& password, Done done) {
    const std::string server = normalizeServerUrl(serverText);
    fetch_.send(
        jsonPost(server + "/api/auth/sign-in/email?twoFactor=token", {{"email", email}, {"password", password}}),
        [this, server, done = std::move(done)](HttpOutcome outcome) mutable {
            if (!outcome.answer) return done(SignInError{cantReach(server)});
            // A challenge ends this flow without storing anything; it carries the server and token
            // that `verifySecondFactor` needs to go on.
            if (auto redirect = readTwoFactorRedirect(server, *outcome.answer)) return done(std::move(*redirect));
            completeSignIn(server, outcome, std::move(done));
        });
}

void SignInFlows::verifySecondFactor(const TwoFactorChallenge& challenge, const std::string& code, bool backupCode,
                                     Done done) {
    const std::string path =
        backupCode ? "/api/auth/two-factor/verify-backup-code" : "/api/auth/two-factor/verify-totp";
    // Already normalised, because `signInWithPassword` put its normalised server into the
    // challenge.
    const std::string server = challenge.server;
    // Only the ends of the code are trimmed: " 123 456 " is sent as "123 456". The challenge's
    // token travels in a header, not in the body.
    fetch_.send(jsonPost(server + path, {{"code", std::string(trimWhiteSpace(code))}},
                         {{"x-wrenfold-2fa", challenge.twoFactorToken}}),
                [this, server, done = std::move(done)](const HttpOutcome& outcome) mutable {
                    if (!outcome.answer) return done(SignInError{cantReach(server)});
                    completeSignIn(server, outcome, std::move(done));
                });
}

// The caller must have checked that an answer is present, as it is dereferenced at once. Sign-ins
// with a second factor are also recorded under the email method.
void SignInFlows::completeSignIn(const std::string& server, const HttpOutcome& outcome, Done done) {
    AnswerReading reading = readSignInAnswer(*outcome.answer);
    if (!reading.credentials) return done(std::move(reading.failure));
    finishWithCredentials(server, kMethodEmail, *reading.credentials, std::move(done));
}

// Ends only the wait for the browser, whose `done` then gets this text as an error. Once the
// callback has arrived, the exchange request runs on regardless.
void SignInFlows::cancelBrowserSignIn() { browser_.cancel(kBrowserSignInCancelled); }

void SignInFlows::signInWithBrowser(const std::string& serverText, const std::string& provider, Done done) {
    const std::string server = normalizeServerUrl(serverText);
    // One state serves the whole attempt: it goes to the receiver and into the page's URL, is
    // compared with the callback's, and is sent along with the code in the exchange.
    const std::string state = newSignInState(random_);
    auto urlForPort = [server, state, provider](int port) {
        // Port 5123 and provider "google" give "/desktop-auth?port=5123&state=...&provider=google"
        // after the server. The values go in as they stand, so they must not need escaping.
        return server + "/desktop-auth?port=" + std::to_string(port) + "&state=" + state + "&provider=" + provider;
    };
    std::weak_ptr<bool> alive = alive_;
    browser_.awaitBrowserCallback(
        urlForPort, state, browserLimitMs_,
        [this, alive, server, state, provider, done = std::move(done)](BrowserCallbackResult callback) mutable {
            if (alive.expired()) return;
            if (!callback.ok) return done(SignInError{callback.error});
            // The waiter hands over whatever state the event carried, so this comparison is what
            // ties the code to this attempt. On a mismatch the code is never exchanged.
            if (callback.state != state) return done(SignInError{"Sign-in response didn't match. Try again."});
            fetch_.send(jsonPost(server + "/api/v1/desktop-auth/exchange", {{"code", callback.code}, {"state", state}}),
                        [this, server, provider, done = std::move(done)](HttpOutcome outcome) mutable {
                            if (!outcome.answer) return done(SignInError{outcome.failure});
                            AnswerReading reading = readExchangeAnswer(*outcome.answer);
                            if (!reading.credentials) return done(std::move(reading.failure));
                            finishWithCredentials(server, provider, *reading.credentials, std::move(done));
                        });
        });
}

void SignInFlows::finishWithCredentials(const std::string& server, const std::string& method,
                                        const Credentials& credentials, Done done) {
    std::weak_ptr<bool> alive = alive_;
    storage_.storeSession(server, credentials.token, credentials.userId,
                          [this, alive, method, done = std::move(done)](SessionStorage::StoreResult stored) {
                              if (alive.expired()) return;
                              // When the token could not be stored, the sign-in fails although the
                              // service accepted it, and the last method stays as it was.
                              if (!stored.session) return done(SignInError{stored.error});
                              // Recorded only once the session is kept, so a failed sign-in never counts.
                              storage_.setLastSignInMethod(method);
                              done(std::move(*stored.session));
                          });
}

// The stored token is removed first and the service told afterwards, so a slow or unreachable
// service cannot hold up the local part. The captured copy of the session still supplies the token
// for the request.
void SignInFlows::signOut(const Session& session, std::function<void()> done) {
    std::weak_ptr<bool> alive = alive_;
    storage_.removeToken([this, alive, session, done = std::move(done)]() mutable {
        if (alive.expired()) return;
        HttpRequest request{"POST",
                            session.server + "/api/auth/sign-out",
                            {{"authorization", "Bearer " + session.token}},
                            std::nullopt};
        // The outcome is ignored: `done` runs whether the service accepted the sign-out, refused
        // it or could not be reached.
        fetch_.send(std::move(request), [done = std::move(done)](const HttpOutcome&) { done(); });
    });
}

} // namespace wrenfold
