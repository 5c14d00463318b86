/*
 * Drives the development server's sign-in, two-factor, session and desktop hand-over endpoints
 * over HTTP and checks statuses, error codes and whether the tokens handed out work. Password
 * sign-in gives either a session token in the set-auth-token header or, for the account with a
 * second factor, a challenge that a code must complete. Desktop sign-in reads a one-time code from
 * a page and exchanges it, with its state, for a token. Session tokens are then tried on the API,
 * mainly the bootstrap call, to see whether they are accepted or revoked.
 */
#include "devserver/DemoSeed.h"
#include "tests/devserver/DevServerFixture.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>

namespace wrenfold::devserver::test {
namespace {

using AuthApiTest = DevServerFixture;

// RFC 6238 as its reference implementation computes it, independent of the server's code.
std::string referenceTotp(const std::string& key, std::int64_t unixSeconds) {
    // The HMAC input is the 30-second step as eight bytes, most significant first, so the loop
    // fills from the end. Second 59 is step 1, giving seven zero bytes and then 1.
    unsigned char counter[8];
    auto steps = static_cast<std::uint64_t>(unixSeconds / 30);
    for (int i = 7; i >= 0; --i) {
        counter[i] = static_cast<unsigned char>(steps & 0xff);
        steps >>= 8;
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), counter, sizeof counter, mac, &length);
    // The low four bits of the last byte choose where to read. SHA-1 gives 20 bytes and the offset
    // is at most 15, so the four bytes read end at index 18 or earlier.
    const int offset = mac[length - 1] & 0xf;
    // Masking the top bit leaves a 31-bit number, so the result doesn't depend on signed or
    // unsigned reading.
    const std::uint32_t binary = ((mac[offset] & 0x7fU) << 24) | (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                                 (static_cast<std::uint32_t>(mac[offset + 2]) << 8) | mac[offset + 3];
    // Leading zeros belong to the code: a remainder of 1234 becomes "001234".
    std::string code = std::to_string(binary % 1000000);
    return std::string(6 - code.size(), '0') + code;
}

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const std::string kDemoKey = "Hello!\xDE\xAD\xBE\xEF"; // the Base32 demo secret, decoded

// One sign-in attempt and its expected answer. On success the test looks for a session token and
// the demo user; otherwise it looks for this code, a message and no token header.
struct SignInCase {
    const char* email;
    const char* password;
    int status;
    const char* code; // empty: success
};

class PasswordSignInTest : public DevServerFixture, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(PasswordSignInTest, AnswersEachAccountKind) {
    const SignInCase& c = GetParam();
    auto res = postJson("/api/auth/sign-in/email?twoFactor=token", {{"email", c.email}, {"password", c.password}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    const Json body = bodyOf(res);
    if (std::string(c.code).empty()) {
        EXPECT_FALSE(res->get_header_value("set-auth-token").empty());
        EXPECT_EQ(body["user"]["id"], "user-demo");
    } else {
        EXPECT_EQ(body["code"], c.code);
        EXPECT_TRUE(body["message"].is_string());
        EXPECT_FALSE(res->has_header("set-auth-token"));
    }
}

// The rows fix a few rules: the email's case doesn't matter, but a trailing space in the password
// does. An unknown email and a wrong password get the same answer. The unverified account with a
// wrong password gets that answer too, so EMAIL_NOT_VERIFIED appears only once the password is
// right.
INSTANTIATE_TEST_SUITE_P(Accounts, PasswordSignInTest,
                         ::testing::Values(SignInCase{kDemoEmail, kDemoPassword, 200, ""},
                                           SignInCase{"DEMO@wrenfold.test", kDemoPassword, 200, ""},
                                           SignInCase{kDemoEmail, "wrenfold-demo ", 401, "INVALID_EMAIL_OR_PASSWORD"},
                                           SignInCase{"nobody@wrenfold.test", kDemoPassword, 401,
                                                      "INVALID_EMAIL_OR_PASSWORD"},
                                           SignInCase{kSsoEmail, kDemoPassword, 403, "SSO_REQUIRED"},
                                           SignInCase{kUnverifiedEmail, kDemoPassword, 403, "EMAIL_NOT_VERIFIED"},
                                           SignInCase{kUnverifiedEmail, "wrong", 401, "INVALID_EMAIL_OR_PASSWORD"}));

TEST_F(AuthApiTest, MalformedSignInBodiesAreRefused) {
    // Nothing, cut-off JSON, an array, a number as email and a missing password are all malformed
    // requests, answered 400 and not the 401 of wrong credentials.
    for (const std::string body : {"", "{", "[]", R"({"email":1,"password":"x"})", R"({"email":"a@b.c"})"}) {
        auto res = client().Post("/api/auth/sign-in/email", body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << body;
        EXPECT_EQ(bodyOf(res)["code"], "INVALID_REQUEST") << body;
    }
}

// Splits a two-factor sign-in into its two requests, so that tests can repeat, mix or spoil either
// one.
class TwoFactorTest : public DevServerFixture {
protected:
    // Does the password step and returns the challenge token. That step answers 200 but must not
    // give a session token yet. The checks are EXPECT because GoogleTest's ASSERT macros can't be
    // used in a function that returns a value.
    std::string challenge() {
        auto res =
            postJson("/api/auth/sign-in/email?twoFactor=token", {{"email", kTotpEmail}, {"password", kDemoPassword}});
        EXPECT_TRUE(res && res->status == 200);
        EXPECT_FALSE(res->has_header("set-auth-token"));
        const Json body = bodyOf(res);
        EXPECT_EQ(body["twoFactorRedirect"], true);
        return body.value("twoFactorToken", "");
    }
    // Sends the code in the body and the challenge in a header. The backup flag picks the
    // endpoint, which decides what kind of code is accepted.
    httplib::Result verify(const std::string& challengeToken, const std::string& code, bool backup = false) {
        return client().Post(backup ? "/api/auth/two-factor/verify-backup-code" : "/api/auth/two-factor/verify-totp",
                             {{"x-wrenfold-2fa", challengeToken}}, Json{{"code", code}}.dump(), "application/json");
    }
};

TEST_F(TwoFactorTest, ACurrentCodeSignsInOnceAndTheTokenWorks) {
    const std::string token = challenge();
    ASSERT_FALSE(token.empty());
    auto res = verify(token, referenceTotp(kDemoKey, unixNow()));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(bodyOf(res)["user"]["id"], "user-totp");
    const std::string session = res->get_header_value("set-auth-token");
    EXPECT_EQ(get("/api/v1/bootstrap", session)->status, 200);

    // The code is computed afresh and is valid for its moment, so the refusal must come from the
    // challenge.
    auto again = verify(token, referenceTotp(kDemoKey, unixNow()));
    EXPECT_EQ(again->status, 401);
    EXPECT_EQ(bodyOf(again)["code"], "INVALID_TWO_FACTOR_COOKIE") << "a challenge is spent by its success";
}

TEST_F(TwoFactorTest, WrongOrMissingChallengeOrCodeIsRefused) {
    const std::string token = challenge();
    // A code for an hour ahead is 120 steps away: it has the right form but belongs to another
    // moment.
    const std::string wrongCode = referenceTotp(kDemoKey, unixNow() + 3600);
    auto wrong = verify(token, wrongCode);
    EXPECT_EQ(wrong->status, 401);
    EXPECT_EQ(bodyOf(wrong)["code"], "INVALID_CODE");
    // Both requests carry a current code, so INVALID_TWO_FACTOR_COOKIE shows that the challenge is
    // what was refused. The first token is still usable afterwards, because one wrong code doesn't
    // spend it.
    auto noChallenge = verify("", referenceTotp(kDemoKey, unixNow()));
    EXPECT_EQ(bodyOf(noChallenge)["code"], "INVALID_TWO_FACTOR_COOKIE");
    auto unknownChallenge = verify("not-a-challenge", referenceTotp(kDemoKey, unixNow()));
    EXPECT_EQ(bodyOf(unknownChallenge)["code"], "INVALID_TWO_FACTOR_COOKIE");
    // A code typed with spaces around it is still read.
    auto padded = verify(token, " " + referenceTotp(kDemoKey, unixNow()) + " ");
    EXPECT_EQ(padded->status, 200) << padded->body;
}

// Two counts run side by side. The challenge's count ends at five and starts again with a new
// challenge, while the account's count carries over, so the fifth wrong code on the second
// challenge is the tenth for the account and locks it.
TEST_F(TwoFactorTest, FiveWrongCodesSpendTheChallengeAndTenLockTheAccount) {
    const std::string wrongCode = referenceTotp(kDemoKey, unixNow() + 3600);
    std::string first = challenge();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        auto res = verify(first, wrongCode);
        EXPECT_EQ(bodyOf(res)["code"], attempt < 5 ? "INVALID_CODE" : "TOO_MANY_ATTEMPTS_REQUEST_NEW_CODE") << attempt;
    }
    // Even the right code is refused now, since the challenge went with the fifth wrong one.
    EXPECT_EQ(bodyOf(verify(first, referenceTotp(kDemoKey, unixNow())))["code"], "INVALID_TWO_FACTOR_COOKIE");

    std::string second = challenge();
    for (int attempt = 6; attempt <= 10; ++attempt) {
        auto res = verify(second, wrongCode);
        EXPECT_EQ(bodyOf(res)["code"], attempt < 10 ? "INVALID_CODE" : "ACCOUNT_TEMPORARILY_LOCKED") << attempt;
    }
    // The password here is correct, so the lock also stops the first step of signing in.
    auto locked = postJson("/api/auth/sign-in/email", {{"email", kTotpEmail}, {"password", kDemoPassword}});
    EXPECT_EQ(bodyOf(locked)["code"], "ACCOUNT_TEMPORARILY_LOCKED");
}

TEST_F(TwoFactorTest, EachBackupCodeWorksOnce) {
    // Lower case and surrounding spaces are accepted. The next request sends the same code in its
    // plain form and must find it used, so both spellings count as one code.
    auto first = verify(challenge(), " 7k3m-q9tx ", true);
    ASSERT_EQ(first->status, 200) << first->body;
    EXPECT_FALSE(first->get_header_value("set-auth-token").empty());
    // Each attempt takes a new challenge, because a success spends the old one; the refusal can
    // then only concern the code.
    auto reused = verify(challenge(), "7K3M-Q9TX", true);
    EXPECT_EQ(reused->status, 401);
    EXPECT_EQ(bodyOf(reused)["code"], "INVALID_BACKUP_CODE");
    auto another = verify(challenge(), "P2RV-8HLD", true);
    EXPECT_EQ(another->status, 200);
    // A current authenticator code is no backup code, even though the other endpoint would take
    // it.
    auto totpAsBackup = verify(challenge(), referenceTotp(kDemoKey, unixNow()), true);
    EXPECT_EQ(bodyOf(totpAsBackup)["code"], "INVALID_BACKUP_CODE");
}

TEST_F(AuthApiTest, SignOutRevokesTheTokenAndOthersStayValid) {
    const std::string a = signIn(kDemoEmail);
    // Two sign-ins of one user must give different tokens, or signing out one couldn't leave the
    // other valid.
    const std::string b = signIn(kDemoEmail);
    ASSERT_NE(a, b);
    ASSERT_EQ(get("/api/v1/bootstrap", a)->status, 200);
    auto out = client().Post("/api/auth/sign-out", bearer(a), "", "application/json");
    EXPECT_EQ(out->status, 200);
    auto after = get("/api/v1/bootstrap", a);
    EXPECT_EQ(after->status, 401);
    EXPECT_EQ(bodyOf(after)["title"], "Unauthorized");
    EXPECT_EQ(get("/api/v1/bootstrap", b)->status, 200);
}

TEST_F(AuthApiTest, AdminRevocationEndsEveryTokenOfTheUser) {
    const std::string a = signIn(kDemoEmail);
    const std::string b = signIn(kDemoEmail);
    // Revoking by email ends both sessions and reports how many; the two requests below then fail
    // on different endpoints.
    auto res = postJson("/dev-admin/revoke", {{"email", kDemoEmail}});
    EXPECT_EQ(bodyOf(res)["revoked"], 2);
    EXPECT_EQ(get("/api/v1/time-entries?from=2024-01-01&to=2024-01-02", a)->status, 401);
    EXPECT_EQ(get("/api/v1/work-items", b)->status, 401);
    const std::string c = signIn(kDemoEmail);
    // Revoking by token ends just that one. The earlier two are already gone, so a count of 1 also
    // shows that revocation doesn't stop the user from signing in again.
    EXPECT_EQ(bodyOf(postJson("/dev-admin/revoke", {{"token", c}}))["revoked"], 1);
    EXPECT_EQ(get("/api/v1/bootstrap", c)->status, 401);
}

TEST_F(AuthApiTest, RequestsWithoutAValidBearerAreRefused) {
    // The empty entry stands for a request with no Authorization header at all; the others are a
    // missing token, another scheme and an unknown token.
    for (const std::string header : {"", "Bearer", "Bearer ", "Basic abc", "Bearer made-up"}) {
        httplib::Headers headers;
        if (!header.empty()) {
            headers.emplace("Authorization", header);
        }
        auto res = client().Get("/api/v1/bootstrap", headers);
        EXPECT_EQ(res->status, 401) << header;
    }
}

TEST_F(AuthApiTest, ProvidersAreOffered) {
    auto res = client().Get("/api/v1/auth-providers");
    EXPECT_EQ(bodyOf(res)["google"], true);
    EXPECT_EQ(bodyOf(res)["apple"], true);
}

// Plays the browser's part of a desktop sign-in: it opens the page and takes the code and state
// out of an account's link instead of following it.
class DesktopAuthTest : public DevServerFixture {
protected:
    // The page's link for an account, split into the callback's code and state.
    std::pair<std::string, std::string> callbackFor(const std::string& email, const std::string& state,
                                                    const std::string& provider = "google") {
        // The state goes into the address as it is, so callers must pass characters that need no
        // escaping.
        auto page = client().Get("/desktop-auth?port=4567&state=" + state + "&provider=" + provider);
        EXPECT_EQ(page->status, 200);
        const auto at = page->body.find("data-email=\"" + email + "\" href=\"");
        // An account the page doesn't offer gives an empty pair, which tests read as "not
        // offered".
        if (at == std::string::npos) {
            return {};
        }
        // Searching from the account's own attribute finds its link and not another account's. The
        // 6 skips the characters of href=" itself.
        const auto start = page->body.find("href=\"", at) + 6;
        const std::string href = page->body.substr(start, page->body.find('"', start) - start);
        const std::string prefix = "http://127.0.0.1:4567/callback?code=";
        EXPECT_EQ(href.rfind(prefix, 0), 0U) << href;
        // The ampersand is escaped in the page's HTML, so the separator is the 11 characters of
        // "&amp;state=". The code lies between the prefix and it, and the state follows it.
        const auto amp = href.find("&amp;state=");
        return {href.substr(prefix.size(), amp - prefix.size()), href.substr(amp + 11)};
    }
};

TEST_F(DesktopAuthTest, ACodeIsExchangedOnceWithItsState) {
    const auto [code, state] = callbackFor(kDemoEmail, "abcDEF123_-xyz");
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(state, "abcDEF123_-xyz");
    auto res = postJson("/api/v1/desktop-auth/exchange", {{"code", code}, {"state", state}});
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(bodyOf(res)["user"]["id"], "user-demo");
    EXPECT_EQ(get("/api/v1/bootstrap", bodyOf(res)["token"])->status, 200);
    // The same pair worked a moment ago, so the 400 shows that the exchange used up the code.
    auto again = postJson("/api/v1/desktop-auth/exchange", {{"code", code}, {"state", state}});
    EXPECT_EQ(again->status, 400);
    EXPECT_TRUE(bodyOf(again)["title"].is_string());
}

TEST_F(DesktopAuthTest, AWrongStateSpendsTheCode) {
    const auto [code, state] = callbackFor(kDemoEmail, "right-state");
    EXPECT_EQ(postJson("/api/v1/desktop-auth/exchange", {{"code", code}, {"state", "other-state"}})->status, 400);
    // This is the matching state, yet it fails too: the attempt with the other state has already
    // spent the code. A client can't try states one after another.
    EXPECT_EQ(postJson("/api/v1/desktop-auth/exchange", {{"code", code}, {"state", state}})->status, 400);
    EXPECT_EQ(postJson("/api/v1/desktop-auth/exchange", {{"code", "made-up"}, {"state", state}})->status, 400);
    EXPECT_EQ(postJson("/api/v1/desktop-auth/exchange", {{"code", 5}})->status, 400);
}

// The provider decides which accounts the page lists: the single sign-on account appears under
// sso, the demo account doesn't, and the unverified account is left out under google.
TEST_F(DesktopAuthTest, SingleSignOnOffersOnlyItsAccounts) {
    EXPECT_FALSE(callbackFor(kSsoEmail, "s1", "sso").first.empty());
    EXPECT_TRUE(callbackFor(kDemoEmail, "s1", "sso").first.empty());
    EXPECT_TRUE(callbackFor(kUnverifiedEmail, "s1", "google").first.empty());
}

TEST_F(DesktopAuthTest, MalformedPageRequestsAreRefused) {
    // Ports must be whole numbers from 1 to 65535, so 0, 70000 and 12a fail. The state may be
    // neither empty nor markup, and the provider must be a known one.
    for (const char* query : {"port=0&state=s&provider=google", "port=70000&state=s&provider=google",
                              "port=12a&state=s&provider=google", "port=4567&state=&provider=google",
                              "port=4567&state=%3Cscript%3E&provider=google", "port=4567&state=s&provider=github"}) {
        auto res = client().Get(std::string("/desktop-auth?") + query);
        EXPECT_EQ(res->status, 400) << query;
        // The escaped state decodes to a script tag, which the error page must not repeat.
        EXPECT_EQ(res->body.find("<script>"), std::string::npos);
    }
}

} // namespace
} // namespace wrenfold::devserver::test
