/*
 * Checks how the popover's placement is kept, as compact JSON in a file and as a value in a store.
 * The store reads the file when it is made, answers from memory after that and writes when a saved
 * value differs. Text that cannot be used gives the default placement instead of an error.
 */
#include "shell/popover/PlacementFile.h"
#include "shell/popover/PlacementStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace wrenfold {
namespace {

TEST(PlacementFile, WritesCompactMembersInOrderAsFloatingPoint) {
    EXPECT_EQ(placementJson({true, 812, 860.5}), R"({"detached":true,"left":812.0,"top":860.5})");
    EXPECT_EQ(placementJson({}), R"({"detached":false,"left":0.0,"top":0.0})");
}

// Parsing is all or nothing: one missing, null or wrongly typed member gives the default for all
// three, so a detached flag is not kept without its position. Member order, unknown members and
// whole numbers are accepted.
TEST(PlacementFile, ParsesGoodTextAndFallsBackToTheDefault) {
    struct Case {
        const char* text;
        SavedPlacement expected;
    };
    const Case cases[] = {
        {R"({"detached":true,"left":812.0,"top":860.5})", {true, 812, 860.5}},
        {R"({"top":3,"left":-20,"detached":false,"extra":"ignored"})", {false, -20, 3}},
        {"", {}},
        {"not json", {}},
        {"[true,1,2]", {}},
        {R"({"detached":true,"left":1})", {}},
        {R"({"detached":"yes","left":1,"top":2})", {}},
        {R"({"detached":true,"left":"1","top":2})", {}},
        {R"({"detached":true,"left":1,"top":null})", {}},
        {R"({"detached":true,"left":1,"top":2)", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parsePlacement(c.text), c.expected) << c.text;
}

TEST(PlacementFile, RoundTripThroughMissingFolders) {
    QTemporaryDir dir;
    const auto path = dir.filePath("a/b/popover.json");
    EXPECT_EQ(readPlacementFile(path), SavedPlacement{}) << "no file gives the default";
    ASSERT_TRUE(writePlacementFile(path, {true, 812.25, 40}));
    EXPECT_EQ(readPlacementFile(path), (SavedPlacement{true, 812.25, 40}));
}

TEST(PlacementStore, LoadsAtStartAndWritesOnlyChanges) {
    QTemporaryDir dir;
    const auto path = dir.filePath("popover.json");
    ASSERT_TRUE(writePlacementFile(path, {true, 5, 6}));
    PlacementStore store(path);
    EXPECT_EQ(store.saved(), (SavedPlacement{true, 5, 6}));

    // With the file removed behind the store's back, a needless write would show, because it would
    // bring the file back.
    ASSERT_TRUE(QFile::remove(path));
    store.save({true, 5, 6});
    EXPECT_FALSE(QFile::exists(path)) << "an unchanged placement is not written again";

    store.save({false, 5, 6});
    EXPECT_EQ(readPlacementFile(path), (SavedPlacement{false, 5, 6}));
}

TEST(PlacementStore, KeepsPlacementInMemoryWhenTheFileCannotBeWritten) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The plain file takes the folder's name, so the write below fails.
    blocker.close();
    PlacementStore store(dir.filePath("file/popover.json")); // a folder that cannot exist
    store.save({true, 1, 2});
    EXPECT_EQ(store.saved(), (SavedPlacement{true, 1, 2}));
}

} // namespace
} // namespace wrenfold
