/*
 * Checks that a data folder has one holder at a time and that a refused taker learns who holds it.
 * The holder leaves a note with its process id and socket path; a second lock on the same folder
 * reads that note when its take is refused. The last test goes one level up, to the claim made at
 * launch, with a holder whose socket does not answer.
 */
#include "shell/app/DataFolderLock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

namespace wrenfold {
namespace {

// The lock is one per open file, so two holders in one process meet as two processes would.
TEST(DataFolderLock, OneHolderAtATimeAndTheNextFindsItsNote) {
    QTemporaryDir home;
    // The parent "data" does not exist either, so taking the lock has to create the whole path.
    const QString folder = home.filePath("data/app.wrenfold.timer");
    auto first = std::make_unique<DataFolderLock>(folder);
    ASSERT_EQ(first->take("/run/user/1000/app.wrenfold.timer.instance"), DataFolderLock::Outcome::Taken)
        << first->errorString().toStdString();

    DataFolderLock second(folder);
    EXPECT_EQ(second.take("/tmp/other/app.wrenfold.timer.instance"), DataFolderLock::Outcome::Held);
    // Both locks live in this process, so the holder's id is the test's own.
    EXPECT_EQ(second.holderPid(), ::getpid());
    EXPECT_EQ(second.holderSocket(), "/run/user/1000/app.wrenfold.timer.instance");
    EXPECT_EQ(second.take("/tmp/other/app.wrenfold.timer.instance"), DataFolderLock::Outcome::Held)
        << "asking again changes nothing";

    first.reset(); // the process ends
    // The refused object is used again here, so an earlier Held must not leave it unable to take
    // the lock later.
    EXPECT_EQ(second.take("/tmp/other/app.wrenfold.timer.instance"), DataFolderLock::Outcome::Taken);
    DataFolderLock third(folder);
    EXPECT_EQ(third.take("/x"), DataFolderLock::Outcome::Held);
    EXPECT_EQ(third.holderSocket(), "/tmp/other/app.wrenfold.timer.instance") << "the new holder's note";
}

TEST(DataFolderLock, AFolderThatCannotBeMadeIsAFailureWithAReason) {
    QTemporaryDir home;
    QFile blocker(home.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A regular file stands where a parent folder is needed, so the folder cannot be created
    // whatever the user's permissions.
    DataFolderLock lock(home.filePath("file/app.wrenfold.timer"));
    EXPECT_EQ(lock.take("/s"), DataFolderLock::Outcome::Failed);
    EXPECT_FALSE(lock.errorString().isEmpty());
}

TEST(DataFolderLock, AHeldFolderWhoseHolderCannotBeReachedEndsTheLaunchWithALine) {
    QTemporaryDir home;
    const QString folder = home.filePath("app.wrenfold.timer");
    DataFolderLock holder(folder);
    // Nothing listens at this path, so the note leads to a holder that cannot be reached.
    ASSERT_EQ(holder.take(home.filePath("gone.instance")), DataFolderLock::Outcome::Taken);
    DataFolderLock later(folder);
    testing::internal::CaptureStderr();
    EXPECT_EQ(claimDataFolder(later, home.filePath("mine.instance"), "toggle\n", 0), 1);
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_NE(line.find("another instance (process " + std::to_string(::getpid()) + ") is using"), std::string::npos)
        << line;
    EXPECT_NE(line.find(folder.toStdString()), std::string::npos) << line;

    DataFolderLock none("");
    EXPECT_EQ(claimDataFolder(none, "/s", "toggle\n"), std::nullopt) << "no folder, nothing to guard";
}

} // namespace
} // namespace wrenfold
