/*
 * Checks that a bundle still called `Wrenfold.app` is renamed to `Wrenfold Timer.app` and started
 * again from its new path. `bundleOf` derives the bundle from the executable's path, and
 * `renameOldBundle` moves it and passes a command to a launcher. Most tests use a launcher that
 * only records the command, while one uses the real `launchDetached` to see what the shell does
 * with awkward folder names.
 */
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
    // Reports success without starting anything; the commands stay in `launched` for the test to
    // compare.
    DetachedLauncher launcher = [this](const std::vector<std::string>& arguments) {
        launched.push_back(arguments);
        return true;
    };
};

TEST_F(BundleRenameTest, BundleOfGoesThreeLevelsUp) {
    EXPECT_EQ(bundleOf("/Applications/Wrenfold.app/Contents/MacOS/wrenfold-timer"),
              fs::path("/Applications/Wrenfold.app"));
    // Three levels up from `/a/b/c` is the root, and from `b/c/d` nothing is left, so neither
    // gives a bundle.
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
    // After `-c` and the script, the next argument becomes `$0`. The shell expands it inside
    // double quotes without parsing it again, so the odd folder name stays plain data.
    EXPECT_EQ(launched[0], (std::vector<std::string>{"/bin/sh", "-c", "sleep 1; exec \"$0\"", moved.string()}));
}

// The real launcher and shell: a bundle whose executable writes down the path it was started
// from. Each folder name would run `touch pwned` in the shell's working folder if the path were
// ever spliced into the script's text, in double quotes, single quotes or none.
TEST_F(BundleRenameTest, TheRenamedBundleIsStartedWithThePathNeverReadAsShellText) {
    const std::vector<std::string> names = {"$(touch pwned) `touch pwned`", "a\"; touch pwned; \"b",
                                            "a\" & touch pwned & \"b", "a' & touch pwned & 'b"};
    const fs::path work = temp.path() / "work";
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    // Processes inherit this folder, so a stray `touch pwned` would leave its file in `work`.
    fs::current_path(work); // the launched shell's working folder
    std::vector<fs::path> markers;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const fs::path folder = temp.path() / names[i];
        const fs::path executable = test::makeBundle(folder / "Wrenfold.app", "1.0.0");
        markers.push_back(temp.path() / ("started-" + std::to_string(i) + ".txt"));
        // `$0` is the path the script was started from. The marker's own path holds none of the
        // awkward names, so single quotes are enough for it.
        test::writeWholeFile(executable, "#!/bin/sh\nprintf '%s\\n' \"$0\" > '" + markers[i].string() + "'\n");
        fs::permissions(executable, fs::perms::owner_all);
        EXPECT_TRUE(renameOldBundle(executable, launchDetached)) << names[i];
    }
    fs::current_path(before);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const fs::path moved = temp.path() / names[i] / "Wrenfold Timer.app/Contents/MacOS/wrenfold-timer";
        // The relaunch happens in the background after a one-second sleep, so the line has to be
        // waited for. Waiting only after all launches lets the sleeps overlap.
        EXPECT_EQ(test::waitForLine(markers[i]), moved.string() + "\n") << names[i];
    }
    // Checked last, when each shell should have written its line and would already have run any
    // injected command.
    EXPECT_FALSE(fs::exists(work / "pwned"));
}

TEST_F(BundleRenameTest, LeftAloneWhenTheNewNameIsTaken) {
    const fs::path executable = test::makeBundle(temp.path() / "Wrenfold.app", "1.0.0");
    // The different version shows afterwards that neither bundle was overwritten or merged.
    test::makeBundle(temp.path() / "Wrenfold Timer.app", "2.0.0");
    EXPECT_FALSE(renameOldBundle(executable, launcher));
    EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
    EXPECT_EQ(test::readWholeFile(temp.path() / "Wrenfold Timer.app/Contents/MacOS/wrenfold-timer"), "version 2.0.0");
    EXPECT_TRUE(launched.empty());
}

TEST_F(BundleRenameTest, OtherNamesAreLeftAlone) {
    // The name must match exactly: other case, an added suffix or a missing `.app` all rule it
    // out, as does the new name itself.
    for (const char* name : {"Wrenfold Timer.app", "wrenfold.app", "Wrenfold.app.bak", "Wrenfold", "Other.app"}) {
        const fs::path executable = test::makeBundle(temp.path() / name, "1.0.0");
        EXPECT_FALSE(renameOldBundle(executable, launcher)) << name;
        EXPECT_TRUE(fs::exists(executable)) << name;
    }
    EXPECT_TRUE(launched.empty());
}

TEST_F(BundleRenameTest, AFailedLaunchStillQuits) {
    const fs::path executable = test::makeBundle(temp.path() / "Wrenfold.app", "1.0.0");
    // The result tells that the bundle has moved, not that the launch worked: it is true even
    // here, and the rename is not undone.
    EXPECT_TRUE(renameOldBundle(executable, [](const std::vector<std::string>&) { return false; }));
    EXPECT_TRUE(fs::exists(temp.path() / "Wrenfold Timer.app"));
}

} // namespace
} // namespace wrenfold::update
