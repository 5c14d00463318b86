/*
 * Checks the one-time move of files from the legacy data folder to the current one. A table gives
 * the contents of both folders before and after; each case is written to a fresh temporary home,
 * moved, read back as name-to-content maps and compared, then moved a second time. The expected
 * results treat a database and its journals as one group: they move together, or stay behind
 * together when the target already has a member of that group. Other files move on their own.
 */
#include "shell/app/DataFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <string>

namespace wrenfold {
namespace {

using Files = std::map<std::string, std::string>; // name -> content

// Creates the folder even when the map is empty. An ASSERT here leaves only this helper, so the
// calling test goes on after a failed open.
void write(const QString& folder, const Files& files) {
    QDir().mkpath(folder);
    for (const auto& [name, content] : files) {
        QFile file(QDir(folder).filePath(QString::fromStdString(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }
}

Files read(const QString& folder) {
    Files files;
    // A missing folder lists no entries, so it reads as an empty map, just like an empty folder.
    for (const auto& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly)) files[name.toStdString()] = file.readAll().toStdString();
    }
    return files;
}

struct Case {
    const char* name;
    Files legacy;
    Files current;
    Files legacyAfter; // empty: the legacy folder is gone
    Files currentAfter;
};

TEST(DataFolder, MovesTheLegacyFilesOnceWithoutMixingDatabases) {
    const Case cases[] = {
        {"into a folder that does not exist yet",
         {{"storage.sqlite3", "old db"}, {"storage.sqlite3-wal", "old wal"}},
         {},
         {},
         {{"storage.sqlite3", "old db"}, {"storage.sqlite3-wal", "old wal"}}},
        {"beside the placement file",
         {{"storage.sqlite3", "old db"}},
         {{"popover.json", "{}"}},
         {},
         {{"storage.sqlite3", "old db"}, {"popover.json", "{}"}}},
        {"a database already there keeps its own journal; the old one stays put",
         {{"storage.sqlite3", "old db"}, {"storage.sqlite3-wal", "old wal"}, {"notes.txt", "n"}},
         {{"storage.sqlite3", "new db"}},
         {{"storage.sqlite3", "old db"}, {"storage.sqlite3-wal", "old wal"}},
         {{"storage.sqlite3", "new db"}, {"notes.txt", "n"}}},
        {"a journal alone there also blocks its database",
         {{"storage.sqlite3", "old db"}},
         {{"storage.sqlite3-shm", "new shm"}},
         {{"storage.sqlite3", "old db"}},
         {{"storage.sqlite3-shm", "new shm"}}},
    };
    for (const auto& c : cases) {
        QTemporaryDir home;
        const auto legacy = home.filePath("Wrenfold Timer");
        const auto current = home.filePath("app.wrenfold.timer");
        write(legacy, c.legacy);
        // An empty map stands for a folder that is absent, and calling write would create it.
        if (!c.current.empty()) write(current, c.current);

        moveLegacyData(legacy, current);
        EXPECT_EQ(read(current), c.currentAfter) << c.name;
        EXPECT_EQ(read(legacy), c.legacyAfter) << c.name;
        // Existence needs its own check because the map comparison cannot tell a removed folder
        // from an empty one.
        EXPECT_EQ(QDir(legacy).exists(), !c.legacyAfter.empty()) << c.name;

        moveLegacyData(legacy, current); // the next start changes nothing
        EXPECT_EQ(read(current), c.currentAfter) << c.name;
    }
}

TEST(DataFolder, NoLegacyFolderNoChange) {
    QTemporaryDir home;
    moveLegacyData(home.filePath("Wrenfold Timer"), home.filePath("app.wrenfold.timer"));
    EXPECT_FALSE(QDir(home.filePath("app.wrenfold.timer")).exists()) << "nothing created for nothing";
}

} // namespace
} // namespace wrenfold
