#include "tests/shell/signin/KeychainTestSupport.h"
#include "tests/shell/signin/KeyringSession.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

using testing::await;
using testing::run;

const QString kService = QStringLiteral("Wrenfold Timer");
const QString kAccount = QStringLiteral("session-token");

QString lookupWithSecretTool() {
    return run(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), kService, QStringLiteral("user"), kAccount});
}

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(remove().has_value()); }

    std::optional<KeychainResult> read() {
        return await([&](auto done) { keychain_.read(done); });
    }
    std::optional<KeychainResult> write(const std::string& token) {
        return await([&](auto done) { keychain_.write(token, done); });
    }
    std::optional<KeychainResult> remove() {
        return await([&](auto done) { keychain_.remove(done); });
    }

    SessionKeychain keychain_;
};

TEST_F(KeychainTest, WritesReadsReplacesAndDeletesOneItem) {
    auto empty = read();
    ASSERT_TRUE(empty && empty->ok) << (empty ? empty->error : "no answer");
    EXPECT_FALSE(empty->token.has_value());

    for (const std::string token : {"first-token", "second \xC3\xA9 token"}) {
        auto written = write(token);
        ASSERT_TRUE(written && written->ok) << (written ? written->error : "no answer");
        auto found = read();
        ASSERT_TRUE(found && found->ok);
        EXPECT_EQ(found->token, token);
        EXPECT_EQ(lookupWithSecretTool().toStdString(), token) << "secret-tool sees the same item";
    }
    const QString all = run(QStringLiteral("secret-tool"),
                            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"), kService});
    EXPECT_EQ(all.count(QStringLiteral("attribute.user = session-token")), 1) << "a write replaces, never adds";

    auto removed = remove();
    ASSERT_TRUE(removed && removed->ok) << (removed ? removed->error : "no answer");
    EXPECT_EQ(lookupWithSecretTool(), QString());
    auto gone = read();
    ASSERT_TRUE(gone && gone->ok);
    EXPECT_FALSE(gone->token.has_value());

    auto again = remove();
    ASSERT_TRUE(again && again->ok) << "deleting a missing item succeeds";
}

TEST_F(KeychainTest, WatchdogAnswersOnceWhenTheKeychainIsTooSlow) {
    SessionKeychain::Options options;
    options.watchdog = std::chrono::milliseconds(0);
    SessionKeychain impatient(options);
    int answers = 0;
    std::optional<KeychainResult> first;
    impatient.write("never-waited-for", [&](KeychainResult r) {
        ++answers;
        if (!first) first = std::move(r);
    });
    // Jobs run one after another, so once this read answers the write's job has finished too.
    auto after = read();
    ASSERT_TRUE(after && after->ok);
    ASSERT_EQ(answers, 1);
    EXPECT_FALSE(first->ok);
    EXPECT_EQ(first->error, "The keychain did not answer. Check that your keyring service is running and try again.");

    // The write landed after all; a sign-in reported as failed must not come back at the next
    // launch, so it is removed again (by a job queued after the read above).
    auto later = read();
    ASSERT_TRUE(later && later->ok);
    EXPECT_FALSE(later->token.has_value());
    EXPECT_EQ(lookupWithSecretTool(), QString());
}

TEST_F(KeychainTest, ALateWriteLeavesAWriteAskedForSinceInPlace) {
    SessionKeychain::Options options;
    options.watchdog = std::chrono::milliseconds(0);
    SessionKeychain impatient(options);
    std::optional<KeychainResult> abandoned;
    impatient.write("given-up-on", [&](KeychainResult r) { abandoned = std::move(r); });
    auto newer = write("newer-token");
    ASSERT_TRUE(newer && newer->ok) << (newer ? newer->error : "no answer");
    ASSERT_TRUE(abandoned && !abandoned->ok);
    auto found = read();
    ASSERT_TRUE(found && found->ok);
    EXPECT_EQ(found->token, "newer-token");
}

// A locked collection answers a read as "not found" and a delete as done while the item
// survives; both must be reported as failures instead.
TEST_F(KeychainTest, ReportsALockedKeychainInsteadOfAMissingOrDeletedItem) {
    ASSERT_TRUE(write("kept-while-locked")->ok);
    int locked = -1;
    run(QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
         QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
         QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
         QStringLiteral("org.freedesktop.Secret.Service.Lock"),
         QStringLiteral("['/org/freedesktop/secrets/collection/login']")},
        &locked);
    ASSERT_EQ(locked, 0);

    for (auto result : {read(), remove(), write("refused-while-locked")}) {
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->ok);
        EXPECT_EQ(result->error, "Your keychain is locked. Unlock it and try again.");
        EXPECT_FALSE(result->token.has_value());
    }

    // A fresh daemon unlocks the keyring; this process's keychain session ends with the old one,
    // so the item is looked up with secret-tool, and this test must stay the last of the file.
    ASSERT_TRUE(testing::KeyringSession::unlock({QStringLiteral("--replace")}));
    EXPECT_EQ(lookupWithSecretTool(), QStringLiteral("kept-while-locked"));
}

} // namespace
} // namespace wrenfold
