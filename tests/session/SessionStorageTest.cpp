/*
 * Drives the session storage against a fake key-value store and an in-memory keychain, and checks
 * what a later start would restore. The server address and user id live in the store and the token
 * in the keychain, so the tests put values on both sides, make one side fail, and read the session
 * back. Ending a session leaves a pending-delete mark in the store until the keychain confirms,
 * and several tests follow that mark across starts. Fixtures that hold a command back let a test
 * look at the state between the request and its answer.
 */
#include "tests/session/SessionTestFixture.h"

namespace wrenfold::test {
namespace {

class SessionStorageTest : public SessionTest {
protected:
    // The outer optional is empty when the callback has not run; the inner one is empty when the
    // answer was "no session". The error must be empty here, so a test that expects a reason calls
    // readStoredResult instead.
    std::optional<std::optional<Session>> readStored() {
        auto result = readStoredResult();
        if (!result) return std::nullopt;
        EXPECT_EQ(result->error, "");
        return result->session;
    }
    // The callback writes into a local, so this works when the bridge answers during the call, as
    // the fixture's responders do. It does not suit a fixture that holds read_session_token back.
    std::optional<SessionStorage::ReadResult> readStoredResult() {
        std::optional<SessionStorage::ReadResult> read;
        storage.readStoredSession([&](SessionStorage::ReadResult r) { read = std::move(r); });
        return read;
    }
    // A failed ASSERT leaves this helper but not the test that called it, so the test runs on with
    // the value not stored.
    void put(const char* key, const char* value) { ASSERT_TRUE(fakes.storage.set(key, value).ok); }
};

TEST_F(SessionStorageTest, ReadsASessionOnlyWhenAllThreeItemsArePresent) {
    struct Case {
        const char* server;
        const char* user;
        std::optional<std::string> token;
        bool signedIn;
    } cases[] = {
        {"https://s.example", "u1", "tok", true},
        {"", "u1", "tok", false},
        {nullptr, "u1", "tok", false},
        {"https://s.example", "", "tok", false},
        {"https://s.example", "u1", std::nullopt, false},
        {"https://s.example", "u1", "", false},
    };
    // One store serves all the cases, so what the case before left behind is removed first.
    for (const Case& c : cases) {
        (void)fakes.storage.remove(kServerKey);
        (void)fakes.storage.remove(kUserKey);
        // A null server leaves the key absent, while "" is stored as an empty value. Both must
        // count as missing.
        if (c.server) put(kServerKey, c.server);
        put(kUserKey, c.user);
        keychain = c.token;
        auto read = readStored();
        ASSERT_TRUE(read.has_value()) << "answers at once when the shell does";
        if (c.signedIn) {
            EXPECT_EQ(*read, (Session{"https://s.example", "tok", "u1"}));
        } else {
            EXPECT_FALSE(read->has_value()) << (c.server ? c.server : "(none)") << " " << c.user;
        }
    }
}

TEST_F(SessionStorageTest, MovesALegacyTokenIntoTheKeychain) {
    put(kServerKey, "https://s.example");
    put(kUserKey, "u1");
    put(kLegacyTokenKey, "old-token");
    auto read = readStored();
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->token, "old-token");
    EXPECT_EQ(keychain, "old-token");
    EXPECT_FALSE(fakes.storage.contains(kLegacyTokenKey));
    // A count of zero shows that the legacy key is looked at first and that its token is used
    // without asking the keychain.
    EXPECT_EQ(fakes.bridge.countOf("read_session_token"), 0u);

    // Found in the keychain, not under the key, afterwards.
    auto again = readStored();
    ASSERT_TRUE(again && *again);
    EXPECT_EQ((*again)->token, "old-token");
    EXPECT_EQ(fakes.bridge.countOf("read_session_token"), 1u);
}

TEST_F(SessionStorageTest, KeepsTheLegacyTokenWhenTheKeychainRefusesIt) {
    put(kServerKey, "https://s.example");
    put(kUserKey, "u1");
    put(kLegacyTokenKey, "old-token");
    // The fixture's write now fails, so the move cannot finish. The session is still restored from
    // the legacy token, and the next start can try the move again.
    keychainError = "No keychain is available";
    auto read = readStored();
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->token, "old-token");
    EXPECT_EQ(fakes.storage.get(kLegacyTokenKey), "old-token") << "a token must never be lost";
}

class StoreSessionTest : public SessionTest {
protected:
    // Holding the write back makes the moment between asking the keychain and its answer visible
    // to the tests.
    StoreSessionTest() : SessionTest({"write_session_token"}) {}
    void put(const char* key, const char* value) { ASSERT_TRUE(fakes.storage.set(key, value).ok); }
};

TEST_F(StoreSessionTest, StoresTheSessionAndAnswersOnceTheShellConfirms) {
    std::optional<SessionStorage::StoreResult> result;
    put(kLegacyTokenKey, "stale");
    storage.storeSession("https://s.example", "tok", "u1",
                         [&](SessionStorage::StoreResult r) { result = std::move(r); });
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(fakes.storage.contains(kServerKey)) << "not before the keychain has the token";
    EXPECT_FALSE(fakes.storage.contains(kUserKey));
    // Compares the whole list of calls, so a second write or an extra argument would fail too.
    ASSERT_EQ(fakes.bridge.argsOf("write_session_token"), (std::vector<nlohmann::json>{{{"token", "tok"}}}));
    ASSERT_TRUE(fakes.bridge.answerNext("write_session_token", BridgeAnswer::success()));
    ASSERT_TRUE(result && result->session);
    EXPECT_EQ(*result->session, (Session{"https://s.example", "tok", "u1"}));
    EXPECT_EQ(fakes.storage.get(kServerKey), "https://s.example");
    EXPECT_EQ(fakes.storage.get(kUserKey), "u1");
    EXPECT_FALSE(fakes.storage.contains(kLegacyTokenKey)) << "a stale token in the clear would win at the next launch";
    // Neither the server address nor "u1" contains "tok", so a match in any stored value means
    // that the token was written in the clear.
    for (const auto& [key, value] : fakes.storage.values()) EXPECT_EQ(value.find("tok"), std::string::npos) << key;
}

TEST_F(StoreSessionTest, AFailedTokenWriteLeavesNothingToRestore) {
    // An earlier server makes the check below tell "left alone" from "removed": a failed write
    // must do neither that nor replace it.
    put(kServerKey, "https://old.example");
    std::optional<SessionStorage::StoreResult> result;
    storage.storeSession("https://s.example", "tok", "u1",
                         [&](SessionStorage::StoreResult r) { result = std::move(r); });
    ASSERT_TRUE(fakes.bridge.answerNext("write_session_token",
                                        BridgeAnswer::failure("Your keychain is locked. Unlock it and try again.")));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->session.has_value());
    EXPECT_EQ(result->error, "Your keychain is locked. Unlock it and try again.");
    EXPECT_EQ(fakes.storage.get(kServerKey), "https://old.example");
    EXPECT_FALSE(fakes.storage.contains(kUserKey));
}

TEST_F(SessionStorageTest, AKeychainFailingAtStartKeepsEverythingAndSaysWhy) {
    put(kServerKey, "https://s.example");
    put(kUserKey, "u1");
    keychain = "tok";
    // The shell's reason, in the program's words; a keyring that hung did not refuse anything.
    const std::pair<const char*, const char*> cases[] = {
        {"Your keychain is locked. Unlock it and try again.", "Your keychain is locked. Unlock it and try again."},
        {"The keychain did not answer. Check that your keyring service is running and try again.",
         "The keychain did not answer. Check that your keyring service is running and try again."},
        {"", "The keychain refused access to your session."},
    };
    for (const auto& [reason, shown] : cases) {
        // readError is an optional, so the empty reason in the last case still makes the read
        // fail. The storage then has to supply its own sentence.
        readError = reason;
        auto failed = readStoredResult();
        ASSERT_TRUE(failed.has_value()) << reason;
        EXPECT_FALSE(failed->session.has_value()) << reason;
        EXPECT_EQ(failed->error, shown) << reason;
    }
    EXPECT_EQ(fakes.storage.get(kServerKey), "https://s.example");
    EXPECT_EQ(fakes.storage.get(kUserKey), "u1");
    EXPECT_EQ(keychain, "tok");

    // Assigning "" would not do here, because the fixture fails the read whenever a value is
    // present, even an empty one.
    readError.reset(); // unlocked, and started again
    auto restored = readStored();
    ASSERT_TRUE(restored && *restored);
    EXPECT_EQ(**restored, (Session{"https://s.example", "tok", "u1"}));
}

// The token is still in the keychain, but the server and user id are gone from the store, so no
// session can be put together. The damage report then supplies the reason. With both keys back,
// the same report must not turn a good session into an error.
TEST_F(SessionStorageTest, ASessionLostWithADamagedDataFileSaysSoOnTheSignInScreen) {
    keychain = "tok";
    fakes.storage.setDamageReport("the local data file is damaged (malformed); it was kept as storage.sqlite3.damaged");
    auto lost = readStoredResult();
    ASSERT_TRUE(lost.has_value());
    EXPECT_FALSE(lost->session.has_value());
    EXPECT_EQ(lost->error, "Your local data was damaged, so you were signed out. Sign in again.");

    // The session survived the damage: nothing to say here (the store tells what was kept).
    put(kServerKey, "https://s.example");
    put(kUserKey, "u1");
    auto kept = readStoredResult();
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->session.has_value());
    EXPECT_EQ(kept->error, "");
}

TEST_F(SessionStorageTest, AKeychainThatRefusesBeforeAnySignInIsNotWorthAMessage) {
    // Neither a server nor a user id is stored, so there was no session to lose. readStored also
    // checks that the error stays empty.
    readError = "Your keychain is locked. Unlock it and try again.";
    auto read = readStored();
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->has_value());
}

TEST_F(SessionStorageTest, ASignOutWhoseDeleteFailedIsNotRestoredAndTheDeleteIsRetried) {
    put(kServerKey, "https://s.example");
    put(kUserKey, "u1");
    keychain = "tok";
    deleteError = "Your keychain is locked. Unlock it and try again.";
    bool done = false;
    // The callback runs although the delete failed: signing out must not wait for a keychain that
    // refuses. The failure is remembered in the store instead.
    storage.removeToken([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(keychain, "tok") << "the keychain kept it";

    deleteError.clear(); // the next launch, with the keychain unlocked
    // The server, user id and token are all present at this point, so the pending mark alone makes
    // this read answer "no session". The read repeats the delete, which now succeeds and brings
    // the count to 2.
    auto next = readStored();
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next->has_value()) << "a signed-out user stays signed out";
    EXPECT_FALSE(keychain.has_value()) << "the delete was tried again";
    EXPECT_EQ(fakes.bridge.countOf("delete_session_token"), 2u);

    // The successful retry cleared the mark, so this read asks for no further delete and the count
    // stays at 2.
    auto after = readStored();
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(after->has_value());
    EXPECT_EQ(fakes.bridge.countOf("delete_session_token"), 2u) << "retried once, not at every start";
}

TEST_F(SessionStorageTest, ADeleteThatFailsAgainIsRetriedAgainUntilANewSignIn) {
    put(kServerKey, "https://s.example");
    put(kUserKey, "u1");
    keychain = "tok";
    deleteError = "Your keychain is locked. Unlock it and try again.";
    storage.removeToken([] {});
    // This retry fails as well, so the mark has to outlive it. The count is 2: one delete from the
    // sign-out and one from this read.
    auto stillLocked = readStored();
    ASSERT_TRUE(stillLocked.has_value());
    EXPECT_FALSE(stillLocked->has_value());
    EXPECT_EQ(fakes.bridge.countOf("delete_session_token"), 2u);

    // A new sign-in replaces the old token, so nothing is left to delete.
    std::optional<SessionStorage::StoreResult> stored;
    // Storing a session must also clear the mark. If it stayed, the next read would delete the new
    // token or ignore it. deleteError is still set, so a third attempt would show in the count.
    storage.storeSession("https://s.example", "new", "u1",
                         [&](SessionStorage::StoreResult r) { stored = std::move(r); });
    ASSERT_TRUE(stored && stored->session);
    auto restored = readStored();
    ASSERT_TRUE(restored && *restored);
    EXPECT_EQ((*restored)->token, "new");
    EXPECT_EQ(fakes.bridge.countOf("delete_session_token"), 2u);
}

TEST_F(SessionStorageTest, ExpiryRemovesTheTokenAndKeepsTheUserKey) {
    put(kServerKey, "https://s.example");
    put(kUserKey, "u1");
    put(kLastMethodKey, "google");
    put(kLegacyTokenKey, "old");
    keychain = "tok";
    bool done = false;
    // Expiry clears both places a token can be in, the keychain and the legacy key. The server,
    // user id and last method stay, so the sign-in screen can offer them again.
    storage.expireStoredSession([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(keychain.has_value());
    EXPECT_FALSE(fakes.storage.contains(kLegacyTokenKey));
    EXPECT_EQ(fakes.storage.get(kServerKey), "https://s.example");
    EXPECT_EQ(fakes.storage.get(kUserKey), "u1") << "written and kept like the server";
    EXPECT_FALSE(fakes.storage.contains(kTokenDeletePendingKey)) << "the delete went through";
    EXPECT_EQ(storage.lastSignInMethod(), "google");
    EXPECT_EQ(storage.defaultServerUrl(), "https://s.example") << "the sign-in screen offers the same server again";
    EXPECT_EQ(fakes.http.count(), 0u) << "nothing is sent to the service";
}

// Sign-out and expiry keep the user id, so an ended session must be kept from coming back by
// the mark alone: it is written before the delete is asked for, and a program that ends before
// the keychain answered still finds it. Without the mark, the user id is the one way left.
class HeldDeleteTest : public SessionTest {
protected:
    // With the delete unanswered, the tests can stop at the point where the mark is written and
    // the keychain has not replied.
    HeldDeleteTest() : SessionTest({"delete_session_token"}) {}
};

TEST_F(HeldDeleteTest, AnEndedSessionNeverComesBackWhateverTheKeychainDid) {
    ASSERT_TRUE(fakes.storage.set(kServerKey, "https://s.example").ok);
    ASSERT_TRUE(fakes.storage.set(kUserKey, "u1").ok);
    keychain = "tok";
    storage.removeToken([] {}); // and the program ends before the keychain answers
    EXPECT_EQ(fakes.storage.get(kTokenDeletePendingKey), "1");
    EXPECT_EQ(fakes.storage.get(kUserKey), "u1");

    // A second storage over the same fakes stands for a restart: what was kept in the store and
    // the keychain carries over, and nothing held in the first object does.
    SessionStorage nextLaunch(fakes.storage, fakes.bridge, "https://default.example");
    std::optional<SessionStorage::ReadResult> read;
    nextLaunch.readStoredSession([&](SessionStorage::ReadResult r) { read = std::move(r); });
    ASSERT_EQ(fakes.bridge.countOf("delete_session_token"), 2u) << "tried again first";
    // The delete from the first launch is still open, so the retry is picked by its position as
    // the last call. This answer does not touch the fixture's keychain, which still holds "tok"
    // when the read must come back empty.
    fakes.bridge.answer(fakes.bridge.invocations().size() - 1, BridgeAnswer::success());
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->session.has_value()) << "the token the keychain may still hold is not used";
    EXPECT_FALSE(fakes.storage.contains(kTokenDeletePendingKey));
}

TEST_F(SessionStorageTest, WithoutRoomForTheMarkTheUserIdGoesInstead) {
    put(kServerKey, "https://s.example");
    put(kUserKey, "u1");
    keychain = "tok";
    deleteError = "Your keychain is locked. Unlock it and try again.";
    // Fails writes of the mark and of no other key, so the storage has to fall back to removing
    // the user id. A session needs all three items, so without the user id the token left in the
    // keychain cannot restore one.
    fakes.storage.failWritesWhere([](std::string_view key) { return key == kTokenDeletePendingKey; });
    storage.removeToken([] {});
    EXPECT_EQ(keychain, "tok") << "the keychain kept it";
    EXPECT_FALSE(fakes.storage.contains(kUserKey));
    auto next = readStored();
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next->has_value()) << "a signed-out user stays signed out";
}

TEST_F(SessionStorageTest, DefaultServerAndLastMethod) {
    EXPECT_EQ(storage.defaultServerUrl(), "https://default.example");
    EXPECT_EQ(storage.lastSignInMethod(), std::nullopt);
    // An empty stored server is treated like none, so the default given to the constructor is
    // used.
    put(kServerKey, "");
    EXPECT_EQ(storage.defaultServerUrl(), "https://default.example");
    put(kServerKey, "http://127.0.0.1:4010");
    storage.setLastSignInMethod("sso");
    EXPECT_EQ(storage.defaultServerUrl(), "http://127.0.0.1:4010");
    EXPECT_EQ(storage.lastSignInMethod(), "sso");
}

TEST_F(SessionStorageTest, OutsideTheShellNothingIsKeptAndNothingHangs) {
    // With no shell there is no keychain to ask, yet both calls must still run their callbacks at
    // once. Reading gives no session and no error, even with a server and user id stored, while
    // storing gives a message the user can see.
    fakes.bridge.setInsideShell(false);
    put(kServerKey, "https://s.example");
    put(kUserKey, "u1");
    auto read = readStored();
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->has_value());
    std::optional<SessionStorage::StoreResult> stored;
    storage.storeSession("https://s.example", "tok", "u1",
                         [&](SessionStorage::StoreResult r) { stored = std::move(r); });
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->session.has_value());
    EXPECT_EQ(stored->error, "Signing in needs the desktop app");
}

} // namespace
} // namespace wrenfold::test
