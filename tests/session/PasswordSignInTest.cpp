/*
 * Checks sign-in by email and password and the second-factor step that may follow, over faked
 * HTTP, keychain and storage. Starting a flow sends one request; the test then answers that
 * exchange, and the result lands in the fixture's shared outcome as a session, an error, a single
 * sign-on notice or a two-factor challenge. A refused first step must leave nothing stored. The
 * second-factor tests begin with a ready-made challenge, so they do not depend on the password
 * step.
 */
#include "tests/session/SessionTestFixture.h"

namespace wrenfold::test {
namespace {

class PasswordSignInTest : public SessionTest {
protected:
    // Sends the request and returns it unanswered, so that each test chooses the reply. The blanks
    // around the inputs are deliberate: the address is to be trimmed, email and password are not.
    // As exactly one request is expected, a test that calls this repeatedly has to replace
    // fakes.http before each call.
    FakeHttp::Exchange& signIn(const std::string& server = " https://s.example/ ") {
        run([&](auto done) { flows.signInWithPassword(server, " me@example.com ", " pa ss ", done); });
        EXPECT_EQ(fakes.http.count(), 1u);
        return fakes.http.last();
    }
    // Storage must be completely empty, not just free of session keys, so this suits tests that
    // have stored nothing beforehand.
    void expectNothingStored() {
        EXPECT_EQ(fakes.bridge.countOf("write_session_token"), 0u);
        EXPECT_FALSE(keychain.has_value());
        EXPECT_TRUE(fakes.storage.values().empty());
    }
};

// Sign-in requests carry no time zone, no bearer and no cookies.
void expectPlainSignInRequest(const FakeHttp::Exchange& request) {
    EXPECT_EQ(request.method(), "POST");
    EXPECT_EQ(request.header("content-type"), "application/json");
    for (const char* header : {"x-timezone", "authorization", "cookie"})
        EXPECT_FALSE(request.hasHeader(header)) << header;
}

TEST_F(PasswordSignInTest, SignsInAndStoresTheSession) {
    auto& request = signIn();
    EXPECT_EQ(request.url(), "https://s.example/api/auth/sign-in/email?twoFactor=token");
    expectPlainSignInRequest(request);
    EXPECT_EQ(request.jsonBody(), (nlohmann::json{{"email", " me@example.com "}, {"password", " pa ss "}}))
        << "sent as typed, not trimmed";
    // Sending alone settles nothing; the outcome comes with the server's reply.
    EXPECT_FALSE(outcome.has_value());

    // The session is put together from two places: the token from the set-auth-token header and
    // the user id from the body.
    request.replyJson(200, {{"user", {{"id", "u1"}}}}, {{"set-auth-token", "tok-1"}});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, SignInOutcome{(Session{"https://s.example", "tok-1", "u1"})});
    EXPECT_EQ(keychain, "tok-1");
    EXPECT_EQ(fakes.storage.get(kServerKey), "https://s.example");
    EXPECT_EQ(fakes.storage.get(kUserKey), "u1");
    EXPECT_EQ(storage.lastSignInMethod(), "email");
    EXPECT_FALSE(fakes.storage.contains(kLegacyTokenKey));
}

TEST_F(PasswordSignInTest, RefusalsStoreNothing) {
    // A message from the server is shown as it stands; without one the text follows from the code
    // or the status, as in "Sign-in failed (502)". SSO_REQUIRED gives its own outcome type instead
    // of an error. The last row is a 200 without the token header, which is still a failure.
    struct Case {
        int status;
        std::string body;
        SignInOutcome expected;
    } cases[] = {
        {401, "", SignInError{"Wrong email or password"}},
        {502, "<html>", SignInError{"Sign-in failed (502)"}},
        {403, R"({"message":"Your account is suspended."})", SignInError{"Your account is suspended."}},
        {403, R"({"code":"SSO_REQUIRED","message":"Acme uses SSO."})", SsoRequired{"Acme uses SSO."}},
        {403, R"({"code":"EMAIL_NOT_VERIFIED"})",
         SignInError{"Confirm your email first. We just sent you a new link."}},
        {200, R"({"user":{"id":"u1"}})", SignInError{"The server did not return a session"}},
    };
    for (const Case& c : cases) {
        // A new fake sets the request count back to zero, which signIn relies on.
        fakes.http = FakeHttp{};
        signIn().reply(c.status, c.body);
        ASSERT_TRUE(outcome.has_value()) << c.status;
        EXPECT_EQ(*outcome, c.expected) << c.status << " " << c.body << " gave " << message();
        expectNothingStored();
    }
}

TEST_F(PasswordSignInTest, ASecondFactorRequestNeverReadsTheTokenHeader) {
    // The reply carries both a redirect and a session token. The redirect has to win, or the
    // second factor would be skipped.
    signIn().replyJson(200, {{"twoFactorRedirect", true}, {"twoFactorToken", "2fa-token"}},
                       {{"set-auth-token", "must-not-be-used"}});
    ASSERT_TRUE(outcome.has_value());
    // The challenge keeps the server's address along with the token, so the next step knows where
    // to send the code.
    EXPECT_EQ(*outcome, SignInOutcome{(TwoFactorChallenge{"https://s.example", "2fa-token"})});
    expectNothingStored();
}

TEST_F(PasswordSignInTest, ASecondFactorRequestWithoutTokenCannotBeFinished) {
    // Without a twoFactorToken there is nothing to identify the next request with, so the flow
    // ends in an error instead of a challenge.
    signIn().replyJson(200, {{"twoFactorRedirect", true}});
    EXPECT_EQ(message(),
              "This server can't finish two-factor sign-in from the app. Use Continue with Google or Apple.");
    expectNothingStored();
}

TEST_F(PasswordSignInTest, AnUnreachableServerIsNamed) {
    signIn("localhost:9").fail("Connection refused");
    EXPECT_EQ(*outcome, SignInOutcome{SignInError{"Can't reach https://localhost:9"}});
}

TEST_F(PasswordSignInTest, AFailedKeychainWriteFailsTheFlowWithTheShellsText) {
    // The server accepts the sign-in here, but a token that cannot be stored makes the whole flow
    // fail. The method is therefore not to be recorded unless the keychain write succeeds.
    keychainError = "Your keychain is locked. Unlock it and try again.";
    signIn().replyJson(200, {{"user", {{"id", "u1"}}}}, {{"set-auth-token", "tok-1"}});
    EXPECT_EQ(*outcome, SignInOutcome{SignInError{"Your keychain is locked. Unlock it and try again."}});
    EXPECT_EQ(storage.lastSignInMethod(), std::nullopt) << "a failed sign-in is no last method";
}

class SecondFactorTest : public SessionTest {
protected:
    const TwoFactorChallenge challenge{"https://s.example", "2fa-token"};
};

TEST_F(SecondFactorTest, SendsTheTrimmedCodeToThePathOfItsKind) {
    struct Case {
        const char* typed;
        // Chooses the path: true sends the code as a backup code, false as a TOTP code.
        bool backup;
        const char* path;
        const char* sent;
    } cases[] = {
        {"123456", false, "/api/auth/two-factor/verify-totp", "123456"},
        {"  abcde-12345 \t", true, "/api/auth/two-factor/verify-backup-code", "abcde-12345"},
    };
    for (const Case& c : cases) {
        fakes.http = FakeHttp{};
        run([&](auto done) { flows.verifySecondFactor(challenge, c.typed, c.backup, done); });
        ASSERT_EQ(fakes.http.count(), 1u);
        auto& request = fakes.http.last();
        EXPECT_EQ(request.url(), std::string("https://s.example") + c.path);
        expectPlainSignInRequest(request);
        // The challenge token travels in a header of its own, apart from the code in the body.
        EXPECT_EQ(request.header("x-wrenfold-2fa"), "2fa-token");
        // Unlike the password, the code is trimmed: "  abcde-12345 \t" is sent as "abcde-12345".
        EXPECT_EQ(request.jsonBody(), (nlohmann::json{{"code", c.sent}}));
        request.replyJson(200, {{"user", {{"id", "u1"}}}}, {{"set-auth-token", "tok-2"}});
        EXPECT_EQ(*outcome, SignInOutcome{(Session{"https://s.example", "tok-2", "u1"})});
        // The second step completes an email sign-in, so that is the method remembered.
        EXPECT_EQ(storage.lastSignInMethod(), "email");
    }
}

TEST_F(SecondFactorTest, RefusalsAndTheChallengeCanBeUsedAgain) {
    // Two rows share status 401 but expect different texts, so the code in the body has to decide.
    // The SSO row has no message and gets the built-in one.
    struct Case {
        int status;
        nlohmann::json body;
        SignInOutcome expected;
    } cases[] = {
        {401, {{"code", "INVALID_CODE"}}, SignInError{"That code isn't right. Try the newest one."}},
        {401, {{"code", "INVALID_TWO_FACTOR_COOKIE"}}, SignInError{"That took too long. Sign in again."}},
        {423, {{"code", "ACCOUNT_TEMPORARILY_LOCKED"}}, SignInError{"Too many wrong codes. Try again in 15 minutes."}},
        {403, {{"code", "SSO_REQUIRED"}}, SsoRequired{"Your company signs in with single sign-on."}},
    };
    for (const Case& c : cases) {
        // The same challenge is sent again after each refusal, and fakes.http is not replaced, so
        // last() picks the newest request.
        run([&](auto done) { flows.verifySecondFactor(challenge, "000000", false, done); });
        fakes.http.last().replyJson(c.status, c.body);
        EXPECT_EQ(*outcome, c.expected) << c.body.dump();
    }
    // One request for each case, four in all: no refusal keeps the next attempt from being sent.
    EXPECT_EQ(fakes.http.count(), std::size(cases));
    EXPECT_FALSE(keychain.has_value());
}

TEST_F(SecondFactorTest, AnUnreachableServerIsNamed) {
    run([&](auto done) { flows.verifySecondFactor(challenge, "123456", false, done); });
    fakes.http.last().fail("Host not found");
    EXPECT_EQ(message(), "Can't reach https://s.example");
}

} // namespace
} // namespace wrenfold::test
