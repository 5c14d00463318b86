#include "shell/update/BundleRename.h"
#include "tests/shell/update/BundleTestSupport.h"
#include "tests/shell/update/TempFolder.h"

#include <gtest/gtest.h>

namespace wrenfold::update {
namespace {

namespace fs = std::filesystem;

class BundleRenameTest : public ::testing::Test {
protected:
    test::TempFolder temp;
    std::vector<std::vector<std::string>> launched;
    DetachedLauncher launcher = [this](const std::vector<std::string>& arguments) {
        launched.push_back(arguments);
        return true;
    };
};

TEST_F(BundleRenameTest, BundleOfGoesThreeLevelsUp) {
    EXPECT_EQ(bundleOf("/Applications/Wrenfold.app/Contents/MacOS/wrenfold-timer"),
              fs::path("/Applications/Wrenfold.app"));
    EXPECT_EQ(bundleOf("/a/b/c"), std::nullopt);
    EXPECT_EQ(bundleOf("b/c/d"), std::nullopt);
    EXPECT_EQ(bundleOf("wrenfold-timer"), std::nullopt);
}

TEST_F(BundleRenameTest, OldNameIsRenamedAndRelaunchedWithThePathAsArgument) {
    // A name that would run commands if it were ever read as shell text.
    const fs::path folder = temp.path() / "it's $(touch pwned) `x`";
    const fs::path executable = test::makeBundle(folder / "Wrenfold.app", "1.0.0");
    EXPECT_TRUE(renameOldBundle(executable, launcher));
    EXPECT_FALSE(fs::exists(folder / "Wrenfold.app"));
    const fs::path moved = folder / "Wrenfold Timer.app/Contents/MacOS/wrenfold-timer";
    EXPECT_EQ(test::readWholeFile(moved), "version 1.0.0");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"/bin/sh", "-c", "sleep 1; exec \"$0\"", moved.string()}));
}

TEST_F(BundleRenameTest, TheScriptGetsThePathAsItsZerothArgument) {
    // The real shell, with `exec "$0"` swapped for writing "$0" out: the path arrives whole.
    const fs::path folder = temp.path() / "a b; touch pwned";
    const fs::path executable = test::makeBundle(folder / "Wrenfold.app", "1.0.0");
    const fs::path out = temp.path() / "zeroth.txt";
    DetachedLauncher writesZeroth = [&](const std::vector<std::string>& arguments) {
        EXPECT_EQ(arguments.at(2), "sleep 1; exec \"$0\"");
        return test::runProgram({"/bin/sh", "-c", R"(printf %s "$0" > "$1")", arguments.at(3), out.string()}) == 0;
    };
    EXPECT_TRUE(renameOldBundle(executable, writesZeroth));
    EXPECT_EQ(test::readWholeFile(out), (folder / "Wrenfold Timer.app/Contents/MacOS/wrenfold-timer").string());
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(BundleRenameTest, LeftAloneWhenTheNewNameIsTaken) {
    const fs::path executable = test::makeBundle(temp.path() / "Wrenfold.app", "1.0.0");
    test::makeBundle(temp.path() / "Wrenfold Timer.app", "2.0.0");
    EXPECT_FALSE(renameOldBundle(executable, launcher));
    EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
    EXPECT_EQ(test::readWholeFile(temp.path() / "Wrenfold Timer.app/Contents/MacOS/wrenfold-timer"), "version 2.0.0");
    EXPECT_TRUE(launched.empty());
}

TEST_F(BundleRenameTest, OtherNamesAreLeftAlone) {
    for (const char* name : {"Wrenfold Timer.app", "wrenfold.app", "Wrenfold.app.bak", "Wrenfold", "Other.app"}) {
        const fs::path executable = test::makeBundle(temp.path() / name, "1.0.0");
        EXPECT_FALSE(renameOldBundle(executable, launcher)) << name;
        EXPECT_TRUE(fs::exists(executable)) << name;
    }
    EXPECT_TRUE(launched.empty());
}

TEST_F(BundleRenameTest, AFailedLaunchStillQuits) {
    const fs::path executable = test::makeBundle(temp.path() / "Wrenfold.app", "1.0.0");
    EXPECT_TRUE(renameOldBundle(executable, [](const std::vector<std::string>&) { return false; }));
    EXPECT_TRUE(fs::exists(temp.path() / "Wrenfold Timer.app"));
}

} // namespace
} // namespace wrenfold::update
