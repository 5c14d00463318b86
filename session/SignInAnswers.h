#pragma once

#include "session/HttpFetch.h"
#include "session/Session.h"

#include <optional>
#include <string>

namespace wrenfold {

// What the service gave for an accepted sign-in.
struct Credentials {
    std::string token;
    std::string userId;
};

// Either the credentials of an accepted answer or the outcome to end the flow with.
struct [[nodiscard]] AnswerReading {
    std::optional<Credentials> credentials;
    SignInOutcome failure = SignInError{};
};

// A password or second-factor answer: the token from `set-auth-token` and `user.id`, or the
// failure chosen by the error body's `code`.
AnswerReading readSignInAnswer(const HttpAnswer& answer);

// When a 2xx password answer asks for a second factor: the challenge, or the message that the
// server gave no token for it. Nothing when the answer does not ask.
[[nodiscard]] std::optional<SignInOutcome> readTwoFactorRedirect(const std::string& server, const HttpAnswer& answer);

// The exchange answer: `token` and `user.id`, or the body's `title`, else "Sign-in failed".
AnswerReading readExchangeAnswer(const HttpAnswer& answer);

// Providers are offered only when their member is the JSON value true.
[[nodiscard]] AuthProviders readAuthProviders(const HttpAnswer& answer);

} // namespace wrenfold
