#include "shell/AppConfig.h"
#include "tests/shell/update/BundleTestSupport.h"
#include "tests/shell/update/TempFolder.h"

#include <gtest/gtest.h>

namespace wrenfold::update::test {
namespace {

namespace fs = std::filesystem;

// scripts/make-bundle over a stand-in build folder that carries this build's cache: the archive
// is named with the version compiled into the program.
TEST(MakeBundleTest, TheArchiveCarriesTheProgramsVersion) {
    TempFolder temp;
    const fs::path build = temp.path() / "build";
    fs::create_directories(build / "shell/icons");
    fs::copy_file(WRENFOLD_BUILD_CACHE, build / "CMakeCache.txt");
    writeWholeFile(build / "shell/wrenfold-timer", "program");
    fs::permissions(build / "shell/wrenfold-timer", fs::perms::owner_all);
    writeWholeFile(build / "shell/icons/tray.svg", "<svg/>");

    const fs::path out = temp.path() / "out";
    ASSERT_EQ(runProgram({WRENFOLD_SOURCE_DIR "/scripts/make-bundle", build.string(), out.string()}), 0);
    EXPECT_EQ(readWholeFile(out / "Wrenfold Timer.app/Contents/MacOS/wrenfold-timer"), "program");
    EXPECT_TRUE(fs::exists(out / "Wrenfold Timer.app/Contents/MacOS/icons/tray.svg"));
    EXPECT_TRUE(fs::exists(out / (std::string("wrenfold-timer-") + config::kVersion + ".tar.gz")))
        << "the archive is not named for version " << config::kVersion;
}

} // namespace
} // namespace wrenfold::update::test
