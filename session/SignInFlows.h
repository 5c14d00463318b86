#pragma once

#include "ports/Runtime.h"
#include "session/BrowserCallback.h"
#include "session/HttpFetch.h"
#include "session/Session.h"
#include "session/SessionStorage.h"
#include "session/SignInAnswers.h"

#include <functional>
#include <memory>
#include <string>

namespace wrenfold {

// The sign-in flows: password with its second factor, browser sign-in (Google, Apple, single
// sign-on) through the loopback receiver, provider lookup and sign-out. Requests go straight to
// the service: no x-timezone, no bearer (but for sign-out), never cookies. Each flow answers
// exactly once, on the event thread; nothing is answered after destruction, which cancels
// whatever is under way.
class SignInFlows {
public:
    using Done = std::function<void(SignInOutcome)>;

    SignInFlows(const Runtime& runtime, SessionStorage& storage);
    SignInFlows(const SignInFlows&) = delete;
    SignInFlows& operator=(const SignInFlows&) = delete;

    // Never fails: a failed lookup offers neither provider.
    void fetchAuthProviders(const std::string& serverText, std::function<void(AuthProviders)> done);
    // A Session, a TwoFactorChallenge, SsoRequired or a SignInError.
    void signInWithPassword(const std::string& serverText, const std::string& email, const std::string& password,
                            Done done);
    // A Session, SsoRequired or a SignInError. A challenge may be used for any number of attempts.
    void verifySecondFactor(const TwoFactorChallenge& challenge, const std::string& code, bool backupCode, Done done);
    // `provider` is "google", "apple" or "sso". A Session or a SignInError.
    void signInWithBrowser(const std::string& serverText, const std::string& provider, Done done);
    // The user gave up on the browser: a browser sign-in still waiting ends with the SignInError
    // kBrowserSignInCancelled, and a callback that comes later signs no one in.
    void cancelBrowserSignIn();
    static constexpr const char* kBrowserSignInCancelled = "Sign-in cancelled.";
    // Removes the token, then tells the service; completes whatever the service answers.
    void signOut(const Session& session, std::function<void()> done);

    // The time limit of a browser sign-in, in milliseconds.
    void setBrowserLimitMs(std::int64_t limitMs) { browserLimitMs_ = limitMs; }

private:
    void finishWithCredentials(const std::string& server, const std::string& method, const Credentials& credentials,
                               Done done);
    void completeSignIn(const std::string& server, const HttpOutcome& outcome, Done done);

    SecureRandom& random_;
    SessionStorage& storage_;
    HttpFetch fetch_;
    BrowserCallbackWaiter browser_;
    std::int64_t browserLimitMs_ = BrowserCallbackWaiter::kDefaultLimitMs;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace wrenfold
