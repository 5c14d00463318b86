#pragma once

#include <string>
#include <variant>

namespace wrenfold {

// The signed-in session under which the rest of the program works.
struct Session {
    std::string server; // normalised base URL, never ending in "/"
    std::string token;  // bearer token; a credential, never logged or shown
    std::string userId;

    friend bool operator==(const Session&, const Session&) = default;
};

// Which browser providers a server offers.
struct AuthProviders {
    bool google = false;
    bool apple = false;

    friend bool operator==(const AuthProviders&, const AuthProviders&) = default;
};

// The password was accepted and the account wants a second factor.
struct TwoFactorChallenge {
    std::string server;
    std::string twoFactorToken;
    std::string message = "Enter the code from your authenticator app.";

    friend bool operator==(const TwoFactorChallenge&, const TwoFactorChallenge&) = default;
};

// The account must sign in with single sign-on.
struct SsoRequired {
    std::string message;

    friend bool operator==(const SsoRequired&, const SsoRequired&) = default;
};

// Any other failure of a flow, worded for the user.
struct SignInError {
    std::string message;

    friend bool operator==(const SignInError&, const SignInError&) = default;
};

// What a sign-in flow ends with: a session, one of the two kinds that change the screen's
// step, or a message.
using SignInOutcome = std::variant<Session, TwoFactorChallenge, SsoRequired, SignInError>;

// The message of a failed outcome (empty for a session).
[[nodiscard]] std::string outcomeMessage(const SignInOutcome& outcome);

// Provider words, used in URLs and as last sign-in methods.
inline constexpr const char* kProviderGoogle = "google";
inline constexpr const char* kProviderApple = "apple";
inline constexpr const char* kProviderSso = "sso";
inline constexpr const char* kMethodEmail = "email";

} // namespace wrenfold
