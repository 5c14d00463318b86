/*
 * Turns the service's HTTP answers into credentials, a provider list or the outcome that ends a
 * sign-in. Lookups test the type before reading, so a missing or wrongly typed member counts as
 * absent instead of throwing. A password answer must go through `readTwoFactorRedirect` before
 * `readSignInAnswer`, which would report a 2xx challenge carrying no session token as a missing
 * session.
 */
#include "session/SignInAnswers.h"

#include "core/OutsideJson.h"

#include <nlohmann/json.hpp>

namespace wrenfold {

namespace {

using nlohmann::json;

json parseBody(const std::string& body) { return parseOutsideJson(body); }

// A member that is a non-empty text.
std::optional<std::string> textMember(const json& object, const char* name) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    auto value = found->get<std::string>();
    if (value.empty()) return std::nullopt;
    return value;
}

// `user.id` as a text; the service may send a number.
std::optional<std::string> userId(const json& body) {
    if (!body.is_object()) return std::nullopt;
    auto user = body.find("user");
    if (user == body.end() || !user->is_object()) return std::nullopt;
    auto id = user->find("id");
    if (id == user->end()) return std::nullopt;
    // The number 42 becomes "42". A fraction such as 1.5 falls through to `textMember`, which
    // refuses it.
    if (id->is_number_integer()) return id->dump();
    return textMember(*user, "id");
}

// Whether a value would count as set: not absent, false, null, 0 or empty text.
bool isSet(const json& object, const char* name) {
    if (!object.is_object()) return false;
    auto found = object.find(name);
    if (found == object.end() || found->is_null()) return false;
    if (found->is_boolean()) return found->get<bool>();
    if (found->is_number()) return found->get<double>() != 0.0;
    if (found->is_string()) return !found->get<std::string>().empty();
    // Arrays and objects count as set, even empty ones.
    return true;
}

// A known `code` decides first, then the body's `message`, then the status. So a 401 with a
// message but no known code shows that message, and a 503 with neither gives "Sign-in failed
// (503)".
SignInOutcome refusal(const HttpAnswer& answer) {
    const json body = parseBody(answer.body);
    const std::string code = textMember(body, "code").value_or("");
    const std::optional<std::string> message = textMember(body, "message");
    if (code == "EMAIL_NOT_VERIFIED") return SignInError{"Confirm your email first. We just sent you a new link."};
    if (code == "SSO_REQUIRED") return SsoRequired{message.value_or("Your company signs in with single sign-on.")};
    if (code == "INVALID_CODE" || code == "INVALID_BACKUP_CODE") {
        return SignInError{"That code isn't right. Try the newest one."};
    }
    if (code == "INVALID_TWO_FACTOR_COOKIE" || code == "TOO_MANY_ATTEMPTS_REQUEST_NEW_CODE") {
        return SignInError{"That took too long. Sign in again."};
    }
    if (code == "ACCOUNT_TEMPORARILY_LOCKED") return SignInError{"Too many wrong codes. Try again in 15 minutes."};
    if (message) return SignInError{*message};
    if (answer.status == 401) return SignInError{"Wrong email or password"};
    return SignInError{"Sign-in failed (" + std::to_string(answer.status) + ")"};
}

} // namespace

AnswerReading readSignInAnswer(const HttpAnswer& answer) {
    if (!answer.ok()) return {std::nullopt, refusal(answer)};
    auto token = answer.header("set-auth-token");
    auto user = userId(parseBody(answer.body));
    // The token comes from a header and the user id from the body; a 2xx answer lacking either one
    // is a failure.
    if (!token || token->empty() || !user) return {std::nullopt, SignInError{"The server did not return a session"}};
    // `failure` keeps its default here, an error with no text, so callers must test `credentials`
    // before they look at it.
    return {Credentials{std::move(*token), std::move(*user)}};
}

std::optional<SignInOutcome> readTwoFactorRedirect(const std::string& server, const HttpAnswer& answer) {
    // A refused answer gives nothing here, which leaves its wording to `readSignInAnswer`.
    if (!answer.ok()) return std::nullopt;
    const json body = parseBody(answer.body);
    if (!isSet(body, "twoFactorRedirect")) return std::nullopt;
    if (auto token = textMember(body, "twoFactorToken")) return TwoFactorChallenge{server, std::move(*token)};
    return SignInError{"This server can't finish two-factor sign-in from the app. Use Continue with Google or Apple."};
}

// Reads the body before looking at the status, because a refusal's `title` is what the user gets
// to see. A 2xx answer without a token or user id takes the same path.
AnswerReading readExchangeAnswer(const HttpAnswer& answer) {
    const json body = parseBody(answer.body);
    auto token = textMember(body, "token");
    auto user = userId(body);
    if (!answer.ok() || !token || !user) {
        return {std::nullopt, SignInError{textMember(body, "title").value_or("Sign-in failed")}};
    }
    return {Credentials{std::move(*token), std::move(*user)}};
}

AuthProviders readAuthProviders(const HttpAnswer& answer) {
    if (!answer.ok()) return {};
    const json body = parseBody(answer.body);
    if (!body.is_object()) return {};
    // Stricter than `isSet`: the number 1 or the text "true" does not offer a provider.
    auto isTrue = [&](const char* name) {
        auto found = body.find(name);
        return found != body.end() && found->is_boolean() && found->get<bool>();
    };
    return {isTrue("google"), isTrue("apple")};
}

// Each alternative has its own overload, so a type added to `SignInOutcome` needs one here before
// this compiles.
std::string outcomeMessage(const SignInOutcome& outcome) {
    struct {
        std::string operator()(const Session&) const { return {}; }
        std::string operator()(const TwoFactorChallenge& c) const { return c.message; }
        std::string operator()(const SsoRequired& s) const { return s.message; }
        std::string operator()(const SignInError& e) const { return e.message; }
    } visitor;
    return std::visit(visitor, outcome);
}

} // namespace wrenfold
