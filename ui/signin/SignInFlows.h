#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace wrenfold::ui {

// What the screens know of a signed-in session. The token is a credential: never logged or shown.
struct SignedInSession {
    std::string server;
    std::string token;
    std::string userId;
};

struct ProviderOffer {
    bool google = false;
    bool apple = false;
};

// A password accepted by `server`; the second step sends codes with `twoFactorToken`.
struct SecondFactorChallenge {
    std::string server;
    std::string twoFactorToken;
};

struct SsoHandOver {
    std::string message;
};

// A failure without text arrives with an empty message.
struct FlowFailure {
    std::string message;
};

using FlowOutcome = std::variant<SignedInSession, SecondFactorChallenge, SsoHandOver, FlowFailure>;
using FlowDone = std::function<void(FlowOutcome)>;

// The sign-in flows as the sign-in screen uses them. Every callback runs once, on the event
// thread, possibly after the caller has gone (callers guard themselves).
class SignInFlows {
public:
    virtual ~SignInFlows() = default;
    [[nodiscard]] virtual std::string defaultServerUrl() = 0;
    [[nodiscard]] virtual std::optional<std::string> lastSignInMethod() = 0;
    virtual void fetchAuthProviders(const std::string& serverText, std::function<void(ProviderOffer)> done) = 0;
    virtual void signInWithPassword(const std::string& serverText, const std::string& email,
                                    const std::string& password, FlowDone done) = 0;
    virtual void verifySecondFactor(const SecondFactorChallenge& challenge, const std::string& code, bool backup,
                                    FlowDone done) = 0;
    virtual void signInWithBrowser(const std::string& serverText, const std::string& provider, FlowDone done) = 0;
    // Ends a browser sign-in still waiting for the browser; its callback then answers a failure.
    virtual void cancelBrowserSignIn() = 0;
};

} // namespace wrenfold::ui
