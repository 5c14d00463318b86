#include "tests/shell/signin/KeychainTestSupport.h"

#include <qt6keychain/keychain.h>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace wrenfold {
namespace {

// Every failure reads in the program's words: the library's texts (D-Bus error names and
// messages of any length) never reach the sign-in screen.
TEST(KeychainFailureText, EachErrorInTheProgramsWords) {
    const std::string none = "No keychain is available to keep your session. Install and unlock a Secret Service "
                             "keyring (such as GNOME Keyring or KWallet), then try again.";
    const std::string failed = "The keychain couldn't keep your session. Check your keyring and try again.";
    struct Case {
        QKeychain::Error error;
        bool reachable;
        std::string text;
    };
    const Case cases[] = {
        {QKeychain::NoBackendAvailable, true, none},
        {QKeychain::NotImplemented, true, none},
        {QKeychain::AccessDenied, true, "The keychain refused access to your session."},
        {QKeychain::AccessDeniedByUser, true, "The keychain refused access to your session."},
        {QKeychain::OtherError, true, failed},
        {QKeychain::CouldNotDeleteEntry, true, failed},
        {QKeychain::OtherError, false, none},
    };
    for (const auto& c : cases) EXPECT_EQ(keychainFailureText(c.error, c.reachable), c.text) << c.error;
}

// Without any Secret Service every operation fails quickly with a clear text, and the token
// is never written anywhere else.
TEST(KeychainUnavailable, FailsClearlyAndNeverStoresInTheClear) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    setenv("HOME", qPrintable(home.path()), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(home.filePath("config")), 1);
    setenv("XDG_DATA_HOME", qPrintable(home.filePath("data")), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wrenfold-test-bus", 1);
    unsetenv("XDG_CURRENT_DESKTOP");

    SessionKeychain keychain;
    auto written = testing::await([&](auto done) { keychain.write("clear-text-never", done); });
    ASSERT_TRUE(written.has_value()) << "must answer, never hang";
    EXPECT_FALSE(written->ok);
    EXPECT_EQ(written->error,
              "No keychain is available to keep your session. Install and unlock a Secret Service keyring "
              "(such as GNOME Keyring or KWallet), then try again.");
    EXPECT_EQ(written->error.find("clear-text-never"), std::string::npos);

    auto read = testing::await([&](auto done) { keychain.read(done); });
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->ok);
    EXPECT_EQ(read->error, written->error);
    EXPECT_FALSE(read->token.has_value());

    for (QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("clear-text-never")) << file.fileName().toStdString();
    }
}

} // namespace
} // namespace wrenfold

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
