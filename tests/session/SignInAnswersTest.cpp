/*
 * Feeds fixed HTTP answers to the functions that read sign-in, two-factor, code exchange and
 * provider replies, and compares what they make of them. No network or storage takes part: a
 * status, headers and a body go in, and credentials, a failure or a set of flags come out. Each
 * table fixes which part of an answer is believed, which wrong types and empty values are turned
 * down, and which words the user sees.
 */
#include "session/SignInAnswers.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

struct RefusalCase {
    int status;
    const char* body;
    SignInOutcome expected;
};

class SignInRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SignInRefusalTest, ChoosesTheMessage) {
    // No headers are sent, so no case here can pass for a sign-in by its token header.
    const AnswerReading reading = readSignInAnswer(HttpAnswer{GetParam().status, {}, GetParam().body});
    EXPECT_FALSE(reading.credentials.has_value());
    // Compares the whole outcome, so the kind counts as well as the text: an SsoRequired does not
    // match a SignInError with the same words.
    EXPECT_EQ(reading.failure, GetParam().expected);
}

// A known code picks the program's own words, even over the server's message "x"; SSO_REQUIRED is
// the exception and shows the message when there is one. An unknown or absent code shows the
// server's message. With neither, a 401 reads as a wrong password and other statuses show their
// number, so 502 with an HTML body gives "Sign-in failed (502)". A code that is not a string and
// an empty message are passed over, as with 42 and "".
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInRefusalTest,
    ::testing::Values(
        RefusalCase{403, R"({"code":"EMAIL_NOT_VERIFIED","message":"x"})",
                    SignInError{"Confirm your email first. We just sent you a new link."}},
        RefusalCase{403, R"({"code":"SSO_REQUIRED","message":"Use Acme SSO."})", SsoRequired{"Use Acme SSO."}},
        RefusalCase{403, R"({"code":"SSO_REQUIRED"})", SsoRequired{"Your company signs in with single sign-on."}},
        RefusalCase{401, R"({"code":"INVALID_CODE","message":"x"})",
                    SignInError{"That code isn't right. Try the newest one."}},
        RefusalCase{401, R"({"code":"INVALID_BACKUP_CODE"})",
                    SignInError{"That code isn't right. Try the newest one."}},
        RefusalCase{401, R"({"code":"INVALID_TWO_FACTOR_COOKIE"})", SignInError{"That took too long. Sign in again."}},
        RefusalCase{429, R"({"code":"TOO_MANY_ATTEMPTS_REQUEST_NEW_CODE"})",
                    SignInError{"That took too long. Sign in again."}},
        RefusalCase{423, R"({"code":"ACCOUNT_TEMPORARILY_LOCKED"})",
                    SignInError{"Too many wrong codes. Try again in 15 minutes."}},
        RefusalCase{403, R"({"code":"SOMETHING_NEW","message":"Your plan has ended."})",
                    SignInError{"Your plan has ended."}},
        RefusalCase{403, R"({"message":"Ask your admin."})", SignInError{"Ask your admin."}},
        RefusalCase{401, "", SignInError{"Wrong email or password"}},
        RefusalCase{401, R"({"code":"INVALID_EMAIL_OR_PASSWORD"})", SignInError{"Wrong email or password"}},
        RefusalCase{502, "<html>Bad gateway</html>", SignInError{"Sign-in failed (502)"}},
        RefusalCase{500, "[1,2]", SignInError{"Sign-in failed (500)"}},
        RefusalCase{302, "", SignInError{"Sign-in failed (302)"}},
        RefusalCase{400, R"({"code":42,"message":""})", SignInError{"Sign-in failed (400)"}}));

struct AcceptCase {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    HttpHeaders headers;
    const char* body;
    std::optional<std::string> userId; // nothing: "The server did not return a session"
};

class SignInAcceptTest : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(SignInAcceptTest, NeedsTokenHeaderAndUserId) {
    const AnswerReading reading = readSignInAnswer(HttpAnswer{200, GetParam().headers, GetParam().body});
    if (GetParam().userId) {
        ASSERT_TRUE(reading.credentials.has_value());
        EXPECT_EQ(reading.credentials->token, "tok");
        EXPECT_EQ(reading.credentials->userId, *GetParam().userId);
    } else {
        EXPECT_FALSE(reading.credentials.has_value());
        EXPECT_EQ(reading.failure, SignInOutcome{SignInError{"The server did not return a session"}});
    }
}

// The token comes from the set-auth-token header, whose name matches in any case; a token in the
// body does not replace it, as "noUser" shows. A numeric id is turned into text, so 17 becomes
// "17". An empty token or id counts as missing, and half a session is refused as a whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInAcceptTest,
    ::testing::Values(AcceptCase{"complete", {{"set-auth-token", "tok"}}, R"({"user":{"id":"u1"}})", "u1"},
                      AcceptCase{"headerCase", {{"Set-Auth-Token", "tok"}}, R"({"user":{"id":"u1"}})", "u1"},
                      AcceptCase{"numericId", {{"set-auth-token", "tok"}}, R"({"user":{"id":17}})", "17"},
                      AcceptCase{"noHeader", {}, R"({"user":{"id":"u1"}})", std::nullopt},
                      AcceptCase{"emptyHeader", {{"set-auth-token", ""}}, R"({"user":{"id":"u1"}})", std::nullopt},
                      AcceptCase{"noUser", {{"set-auth-token", "tok"}}, R"({"token":"tok"})", std::nullopt},
                      AcceptCase{"emptyId", {{"set-auth-token", "tok"}}, R"({"user":{"id":""}})", std::nullopt},
                      AcceptCase{"notJson", {{"set-auth-token", "tok"}}, "user=u1", std::nullopt}),
    [](const ::testing::TestParamInfo<AcceptCase>& param) { return std::string(param.param.name); });

struct RedirectCase {
    const char* body;
    // Nothing means that the answer does not ask for a second factor, which differs from an error
    // about a missing token.
    std::optional<SignInOutcome> expected;
};

class TwoFactorRedirectTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(TwoFactorRedirectTest, Reads) {
    EXPECT_EQ(readTwoFactorRedirect("https://s.example", HttpAnswer{200, {}, GetParam().body}), GetParam().expected);
}

// Expected when the server asks for a second factor but its token is absent, empty or not a
// string. Without the token the challenge could not be completed, so the user is pointed to
// another way in.
const SignInOutcome kNoToken =
    SignInError{"This server can't finish two-factor sign-in from the app. Use Continue with Google or Apple."};

// The flag is read by truthiness: true, 1 and "yes" ask for a code, while false, null, 0 and "" do
// not. The flag is judged before the token, so a false flag with a good token still gives nothing.
// A body that is not JSON also gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwoFactorRedirectTest,
    ::testing::Values(RedirectCase{R"({"twoFactorRedirect":true,"twoFactorToken":"2fa"})",
                                   TwoFactorChallenge{"https://s.example", "2fa"}},
                      RedirectCase{R"({"twoFactorRedirect":1,"twoFactorToken":"2fa"})",
                                   TwoFactorChallenge{"https://s.example", "2fa"}},
                      RedirectCase{R"({"twoFactorRedirect":"yes","twoFactorToken":"2fa"})",
                                   TwoFactorChallenge{"https://s.example", "2fa"}},
                      RedirectCase{R"({"twoFactorRedirect":true})", kNoToken},
                      RedirectCase{R"({"twoFactorRedirect":true,"twoFactorToken":""})", kNoToken},
                      RedirectCase{R"({"twoFactorRedirect":true,"twoFactorToken":5})", kNoToken},
                      RedirectCase{R"({"twoFactorRedirect":false,"twoFactorToken":"2fa"})", std::nullopt},
                      RedirectCase{R"({"twoFactorRedirect":null})", std::nullopt},
                      RedirectCase{R"({"twoFactorRedirect":0})", std::nullopt},
                      RedirectCase{R"({"twoFactorRedirect":""})", std::nullopt},
                      RedirectCase{R"({"user":{"id":"u"}})", std::nullopt}, RedirectCase{"not json", std::nullopt}));

TEST(TwoFactorChallenge, CarriesItsMessage) {
    // The cases above fill in just the server and the token, so the default text of the message is
    // checked here.
    EXPECT_EQ(TwoFactorChallenge{}.message, "Enter the code from your authenticator app.");
}

struct ExchangeCase {
    int status;
    const char* body;
    std::optional<std::string> failure; // nothing: accepted
};

class ExchangeAnswerTest : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeAnswerTest, Reads) {
    const AnswerReading reading = readExchangeAnswer(HttpAnswer{GetParam().status, {}, GetParam().body});
    if (!GetParam().failure) {
        ASSERT_TRUE(reading.credentials.has_value());
        EXPECT_EQ(reading.credentials->token, "tok");
        EXPECT_EQ(reading.credentials->userId, "u1");
    } else {
        EXPECT_FALSE(reading.credentials.has_value());
        // Compares the words alone, not the kind of failure, unlike the refusal tests above.
        EXPECT_EQ(outcomeMessage(reading.failure), *GetParam().failure);
    }
}

// Here the token is read from the body, not from a header, and it needs a user id beside it. The
// status counts too: a 400 with a complete body is still a failure. The error text comes from
// "title", and without one it is "Sign-in failed" with no status number.
INSTANTIATE_TEST_SUITE_P(Cases, ExchangeAnswerTest,
                         ::testing::Values(ExchangeCase{200, R"({"token":"tok","user":{"id":"u1"}})", std::nullopt},
                                           ExchangeCase{200, R"({"token":"","user":{"id":"u1"}})", "Sign-in failed"},
                                           ExchangeCase{200, R"({"token":"tok"})", "Sign-in failed"},
                                           ExchangeCase{200, "", "Sign-in failed"},
                                           ExchangeCase{400, R"({"title":"This sign-in link has expired."})",
                                                        "This sign-in link has expired."},
                                           ExchangeCase{400, R"({"token":"tok","user":{"id":"u1"}})", "Sign-in failed"},
                                           ExchangeCase{500, "oops", "Sign-in failed"}));

struct ProvidersCase {
    int status;
    const char* body;
    // The flags stand in the order google, apple, as the cases with mixed values show.
    AuthProviders expected;
};

class AuthProvidersTest : public ::testing::TestWithParam<ProvidersCase> {};

TEST_P(AuthProvidersTest, OnlyJsonTrueCounts) {
    EXPECT_EQ(readAuthProviders(HttpAnswer{GetParam().status, {}, GetParam().body}), GetParam().expected);
}

// Stricter than the two-factor flag: "true" and 1 do not count. Each provider is judged alone, so
// a bad google value leaves apple on. A body that is no object, or a 500 with both set to true,
// turns both off.
INSTANTIATE_TEST_SUITE_P(Cases, AuthProvidersTest,
                         ::testing::Values(ProvidersCase{200, R"({"google":true,"apple":true})", {true, true}},
                                           ProvidersCase{200, R"({"google":"true","apple":true})", {false, true}},
                                           ProvidersCase{200, R"({"google":1,"apple":false})", {false, false}},
                                           ProvidersCase{200, R"({})", {false, false}},
                                           ProvidersCase{200, "[true]", {false, false}},
                                           ProvidersCase{200, "nope", {false, false}},
                                           ProvidersCase{500, R"({"google":true,"apple":true})", {false, false}}));

} // namespace
} // namespace wrenfold
