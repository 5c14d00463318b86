#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace wrenfold::testing {

// A throwaway login keyring, unlocked without a prompt, in a fresh home folder. Needs the
// private session bus of a headless test; the daemon ends with that bus.
class KeyringSession : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        for (const char* dir : {"home", "run", "data", "config", "cache"}) ASSERT_TRUE(QDir(home_.path()).mkpath(dir));
        QFile::setPermissions(home_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("HOME", qPrintable(home_.filePath("home")), 1);
        setenv("XDG_RUNTIME_DIR", qPrintable(home_.filePath("run")), 1);
        setenv("XDG_DATA_HOME", qPrintable(home_.filePath("data")), 1);
        setenv("XDG_CONFIG_HOME", qPrintable(home_.filePath("config")), 1);
        setenv("XDG_CACHE_HOME", qPrintable(home_.filePath("cache")), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        ASSERT_TRUE(unlock({})) << "gnome-keyring-daemon could not be started";
    }

    // Starts (or with --replace restarts) the daemon with the login keyring unlocked.
    static bool unlock(QStringList extra) {
        QProcess daemon;
        extra << QStringLiteral("--unlock") << QStringLiteral("--components=secrets");
        daemon.start(QStringLiteral("gnome-keyring-daemon"), extra);
        if (!daemon.waitForStarted(5000)) return false;
        daemon.write("test-password");
        daemon.closeWriteChannel();
        if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0) return false;
        // The daemon claims its bus name after the starter has exited; a request before that
        // would make the bus start a second, locked daemon.
        QProcess wait;
        wait.start(QStringLiteral("gdbus"),
                   {QStringLiteral("wait"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                    QStringLiteral("10"), QStringLiteral("org.freedesktop.secrets")});
        return wait.waitForFinished(15000) && wait.exitCode() == 0;
    }

    [[nodiscard]] QString root() const { return home_.path(); }

private:
    QTemporaryDir home_;
};

} // namespace wrenfold::testing
