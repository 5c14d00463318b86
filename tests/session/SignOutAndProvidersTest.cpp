/*
 * Runs the sign-out and provider-lookup flows over the fake bridge and HTTP. Sign-out goes in a
 * fixed order: the keychain is asked to delete the token, its answer lets the request to the
 * service go out, and the service's answer or a network failure calls back. A failure at either
 * step must not stop the flow. The lookup likewise ends with an answer, with both providers off
 * when the reply is no use.
 */
#include "tests/session/SessionTestFixture.h"

namespace wrenfold::test {
namespace {

class SignOutTest : public SessionTest {
protected:
    using SessionTest::SessionTest;
    // The bearer token is taken from this value, not from the keychain, which is already empty
    // when the request is sent.
    const Session session{"https://s.example", "tok-1", "u1"};
};

TEST_F(SignOutTest, RemovesTheTokenThenTellsTheService) {
    keychain = "tok-1";
    ASSERT_TRUE(fakes.storage.set(kLegacyTokenKey, "old").ok);
    ASSERT_TRUE(fakes.storage.set(kServerKey, "https://s.example").ok);
    bool done = false;
    flows.signOut(session, [&] { done = true; });
    EXPECT_FALSE(keychain.has_value());
    EXPECT_FALSE(fakes.storage.contains(kLegacyTokenKey));
    ASSERT_EQ(fakes.http.count(), 1u);
    auto& request = fakes.http.last();
    EXPECT_EQ(request.method(), "POST");
    EXPECT_EQ(request.url(), "https://s.example/api/auth/sign-out");
    EXPECT_EQ(request.header("authorization"), "Bearer tok-1");
    EXPECT_FALSE(request.request().body.has_value());
    EXPECT_FALSE(done) << "waits for the service's answer";
    // Even a 500 completes the sign-out, because the token on this machine is already gone.
    request.reply(500, "whatever");
    EXPECT_TRUE(done);
    EXPECT_EQ(fakes.storage.get(kServerKey), "https://s.example");
}

TEST_F(SignOutTest, CompletesWhenTheNetworkIsDown) {
    keychain = "tok-1";
    bool done = false;
    flows.signOut(session, [&] { done = true; });
    fakes.http.last().fail("Network is unreachable");
    EXPECT_TRUE(done);
    EXPECT_FALSE(keychain.has_value());
}

class SignOutByHandTest : public SignOutTest {
protected:
    // Holds the delete back, so a test can see that no request goes out before the keychain
    // answers.
    SignOutByHandTest() : SignOutTest({"delete_session_token"}) {}
};

TEST_F(SignOutByHandTest, WaitsForTheKeychainBeforeSending) {
    bool done = false;
    flows.signOut(session, [&] { done = true; });
    EXPECT_EQ(fakes.http.count(), 0u);
    ASSERT_TRUE(fakes.bridge.answerNext("delete_session_token", BridgeAnswer::failure("locked")));
    ASSERT_EQ(fakes.http.count(), 1u) << "the service is told even when the keychain failed";
    fakes.http.last().reply(200);
    EXPECT_TRUE(done);
}

class ProvidersTest : public SessionTest {};

TEST_F(ProvidersTest, AsksTheNormalisedServerAndNeverFails) {
    struct Case {
        std::function<void(FakeHttp::Exchange&)> answer;
        AuthProviders expected;
    } cases[] = {
        {[](auto& e) {
             e.replyJson(200, {{"google", "true"}, {"apple", true}});
         },
         {false, true}},
        {[](auto& e) {
             e.replyJson(200, {{"google", true}, {"apple", false}});
         },
         {true, false}},
        {[](auto& e) { e.fail(); }, {false, false}},
        {[](auto& e) {
             e.replyJson(404, {{"google", true}});
         },
         {false, false}},
        {[](auto& e) { e.reply(200, "not json"); }, {false, false}},
    };
    for (const Case& c : cases) {
        std::optional<AuthProviders> found;
        flows.fetchAuthProviders(" S.example// ", [&](AuthProviders p) { found = p; });
        // Each round sends a new request, so the last one belongs to this case.
        auto& request = fakes.http.last();
        EXPECT_EQ(request.method(), "GET");
        EXPECT_EQ(request.url(), "https://S.example/api/v1/auth-providers");
        // The lookup happens before sign-in, so it must carry no credentials and no time zone.
        for (const char* header : {"x-timezone", "authorization", "cookie"}) EXPECT_FALSE(request.hasHeader(header));
        c.answer(request);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, c.expected);
    }
}

} // namespace
} // namespace wrenfold::test
