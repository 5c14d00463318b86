/*
 * Checks that an update archive is unpacked faithfully or refused with a message, and that a
 * refusal leaves the target folder empty. Archives are mostly built in memory from lists of
 * entries, so they can hold paths and links an ordinary tool would not normally write. The fixture
 * keeps the target one level inside a temporary folder, which lets a test see entries that escaped
 * beside it. Separate tests cover size limits, a full disk and input that is no archive; an empty
 * optional from the extractor means success.
 */
#include "shell/update/UpdateArchive.h"
#include "tests/shell/update/ArchiveMaker.h"
#include "tests/shell/update/MinisignTool.h"
#include "tests/shell/update/TempFolder.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wrenfold::update {
namespace {

namespace fs = std::filesystem;
using test::ArchiveItem;
using Kind = test::ArchiveItem::Kind;

class UpdateArchiveTest : public ::testing::Test {
protected:
    test::TempFolder temp;
    // Initialised from `temp`, which must therefore stay declared above it.
    fs::path target = temp.path() / "unpacked";

    void SetUp() override { fs::create_directories(target); }

    // Nothing was written beside the target folder.
    [[nodiscard]] std::vector<std::string> besideTarget() const {
        // Looks one level up from the target, where an entry such as "../escaped.txt" would land.
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(temp.path())) {
            if (item.path() != target) names.push_back(item.path().filename().string());
        }
        return names;
    }
};

TEST_F(UpdateArchiveTest, UnpacksABundleWithModesAndInsideLinks) {
    const std::string archive = test::makeArchive({
        {"Wrenfold Timer.app/", Kind::Folder, "", 0755},
        {"Wrenfold Timer.app/Contents/MacOS/wrenfold-timer", Kind::File, "#!/bin/sh\necho new\n", 0755},
        {"Wrenfold Timer.app/Contents/Resources/data.txt", Kind::File, "data", 0644},
        {"Wrenfold Timer.app/Contents/Resources/current", Kind::Symlink, "data.txt"},
        {"Wrenfold Timer.app/Contents/lib", Kind::Symlink, "../Contents/Resources"},
        {"Wrenfold Timer.app/Contents/Resources/copy.txt", Kind::Hardlink,
         "Wrenfold Timer.app/Contents/Resources/data.txt"},
    });
    ASSERT_EQ(extractUpdateArchive(archive, target), std::nullopt);
    const fs::path bundle = target / "Wrenfold Timer.app";
    EXPECT_EQ(test::readWholeFile(bundle / "Contents/MacOS/wrenfold-timer"), "#!/bin/sh\necho new\n");
    // Only the owner's execute bit is compared, so a umask that strips bits from group and others
    // does not matter.
    EXPECT_NE(fs::status(bundle / "Contents/MacOS/wrenfold-timer").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_EQ(test::readWholeFile(bundle / "Contents/Resources/current"), "data");
    // This link climbs out of Contents but not out of the bundle: from Contents, ".." is the
    // bundle's folder, and Contents/Resources lies below that. Reading through it shows the link
    // works once unpacked.
    EXPECT_EQ(test::readWholeFile(bundle / "Contents/lib/data.txt"), "data");
    EXPECT_EQ(test::readWholeFile(bundle / "Contents/Resources/copy.txt"), "data");
}

TEST_F(UpdateArchiveTest, UnpacksWhatTheTarToolMakes) {
    const fs::path source = temp.path() / "source";
    fs::create_directories(source / "Wrenfold Timer.app/Contents/MacOS");
    test::writeWholeFile(source / "Wrenfold Timer.app/Contents/MacOS/wrenfold-timer", "binary");
    const fs::path archive = temp.path() / "bundle.tar.gz";
    // Archiving "." makes tar put "./" before the names and add an entry for the top folder
    // itself, so the extractor has to accept both forms.
    ASSERT_EQ(test::runProgram({"tar", "-czf", archive.string(), "-C", source.string(), "."}), 0);
    ASSERT_EQ(extractUpdateArchive(test::readWholeFile(archive), target), std::nullopt);
    EXPECT_EQ(test::readWholeFile(target / "Wrenfold Timer.app/Contents/MacOS/wrenfold-timer"), "binary");
}

// One archive to refuse: its entries follow a valid file, and the refusal must begin with
// `messageStart`. The name becomes part of the test's name, so it may hold only letters, digits
// and underscores, and must be unique.
struct RefusedCase {
    const char* name;
    std::vector<ArchiveItem> items;
    const char* messageStart;
};

// UpdateArchiveTest already derives from ::testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class UpdateArchiveRefusalTest : public UpdateArchiveTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(UpdateArchiveRefusalTest, RefusedBeforeAnythingIsWritten) {
    // A harmless file first: nothing at all is written when a later entry is refused.
    std::vector<ArchiveItem> items = {{"App.app/first.txt", Kind::File, "first"}};
    items.insert(items.end(), GetParam().items.begin(), GetParam().items.end());
    const auto refused = extractUpdateArchive(test::makeArchive(items), target);
    ASSERT_TRUE(refused);
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // check; the rest of the message may vary.
    EXPECT_EQ(refused->rfind(GetParam().messageStart, 0), 0u) << *refused;
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_TRUE(besideTarget().empty());
}

const std::string kOutside = "/tmp/wrenfold-update-never-written";

// A symbolic link's target counts from the folder holding the link, a hard link's from the top of
// the archive. So "../../outside" in App.app goes up once to the unpack folder and once more out
// of it. In the shortening case, `b` is App.app itself, so `a` is App.app/c; the three ".." of `e`
// then lead to App.app, the unpack folder and beyond. Read as plain text, `a` would be App.app/b/c
// and `e` would stop at the unpack folder. Hard link targets are refused with the same messages as
// entry paths.
INSTANTIATE_TEST_SUITE_P(
    Archives, UpdateArchiveRefusalTest,
    ::testing::Values(
        RefusedCase{"AbsolutePath", {{kOutside, Kind::File, "x"}}, "The update archive holds an absolute path: "},
        RefusedCase{"DotDot", {{"../escaped.txt", Kind::File, "x"}}, "The update archive holds a path with `..`: "},
        RefusedCase{"DotDotInside",
                    {{"App.app/../../escaped.txt", Kind::File, "x"}},
                    "The update archive holds a path with `..`: "},
        RefusedCase{"AbsoluteLink",
                    {{"App.app/link", Kind::Symlink, "/etc"}},
                    "The update archive holds a link that points outside it: "},
        RefusedCase{"ClimbingLink",
                    {{"App.app/link", Kind::Symlink, "../../outside"}},
                    "The update archive holds a link that points outside it: "},
        RefusedCase{"LinkThroughLink",
                    {{"App.app/here", Kind::Symlink, "."}, {"App.app/up", Kind::Symlink, "here/../.."}},
                    "The update archive holds a link that points outside it: "},
        // a leads to App.app/c, one level above where its text seems to lead, so e climbs out.
        RefusedCase{"LinkThroughAShorteningLink",
                    {{"App.app/c/", Kind::Folder, "", 0755},
                     {"App.app/b", Kind::Symlink, "."},
                     {"App.app/a", Kind::Symlink, "b/c"},
                     {"App.app/e", Kind::Symlink, "a/../../.."}},
                    "The update archive holds a link that points outside it: "},
        RefusedCase{"LinkAsTheTopFolder",
                    {{"./", Kind::Symlink, "App.app"}},
                    "The update archive holds a link in place of its top folder: "},
        RefusedCase{"WriteThroughLink",
                    {{"App.app/dir", Kind::Symlink, "sub"}, {"App.app/dir/file", Kind::File, "x"}},
                    "The update archive holds a path through a link: "},
        // Inside the unpack folder, but out of the bundle: once installed, at the folder holding it.
        RefusedCase{"LinkToTheFolderHoldingTheBundle",
                    {{"App.app/Contents/", Kind::Folder, "", 0755}, {"App.app/Contents/up", Kind::Symlink, "../.."}},
                    "The update archive holds a link that points outside it: "},
        RefusedCase{"LinkIntoAnotherTopFolder",
                    {{"Other/", Kind::Folder, "", 0755}, {"App.app/other", Kind::Symlink, "../Other"}},
                    "The update archive holds a link that points outside it: "},
        RefusedCase{"HardlinkToALink",
                    {{"App.app/soft", Kind::Symlink, "first.txt"}, {"App.app/hard", Kind::Hardlink, "App.app/soft"}},
                    "The update archive holds a hard link to something other than one of its files: "},
        RefusedCase{"HardlinkIntoAnotherTopFolder",
                    {{"Other/file", Kind::File, "x"}, {"App.app/hard", Kind::Hardlink, "Other/file"}},
                    "The update archive holds a hard link to something other than one of its files: "},
        RefusedCase{"HardlinkOutside",
                    {{"App.app/hard", Kind::Hardlink, "/etc/passwd"}},
                    "The update archive holds an absolute path: "},
        RefusedCase{"HardlinkDotDot",
                    {{"App.app/hard", Kind::Hardlink, "../x"}},
                    "The update archive holds a path with `..`: "},
        RefusedCase{
            "Fifo", {{"App.app/pipe", Kind::Fifo, ""}}, "The update archive holds an entry of an unsupported type: "}),
    [](const auto& param) { return std::string(param.param.name); });

// Each link names the next twice: checked afresh every time a link is met, this takes 2^32 steps.
TEST_F(UpdateArchiveTest, LinksNamingLinksManyTimesOverAreEachResolvedOnce) {
    constexpr int kLinks = 32;
    std::vector<ArchiveItem> items = {{"d/", Kind::Folder, "", 0755}, {"d/marker", Kind::File, "here"}};
    for (int i = 0; i < kLinks; ++i) {
        const std::string next = "l" + std::to_string(i + 1);
        // Every link but the last names one that comes later in the archive, so targets cannot be
        // judged from the entries read so far. The last, l31, leads to "d". For l30, "l31/../l31"
        // enters d, steps back to the top folder and enters d again.
        items.push_back({"l" + std::to_string(i), Kind::Symlink, i + 1 == kLinks ? "d" : next + "/../" + next});
    }
    ASSERT_EQ(extractUpdateArchive(test::makeArchive(items), target), std::nullopt);
    // Only the link's text is read here: following l0 would pass far more links than the system
    // allows in one path lookup.
    EXPECT_EQ(fs::read_symlink(target / "l0"), "l1/../l1");
    // The last link is a single step from "d", so the system can follow it.
    EXPECT_EQ(test::readWholeFile(target / ("l" + std::to_string(kLinks - 1)) / "marker"), "here");
}

// libarchive answers a failed write (here a full disk: a 256 KiB file system) with a warning,
// not an error; the unpack must still fail. The file system is mounted in a mount namespace of a
// child process of its own, which needs root.
TEST_F(UpdateArchiveTest, AFullDiskFailsTheUnpack) {
    // 200 KiB of data by the headers, twice that in the file system's blocks.
    std::vector<ArchiveItem> items = {{"App.app/", Kind::Folder, "", 0755}};
    // The headers add up to 100 × 2049 = 204,900 bytes, below the 262,144 the file system holds.
    // In blocks of 4096 bytes the files need 409,600, so space runs out partway through the
    // writing.
    for (int i = 0; i < 100; ++i)
        items.push_back({"App.app/f" + std::to_string(i), Kind::File, std::string(2049, 'x')});
    const std::string archive = test::makeArchive(items);
    // The child answers through its exit status: 0 when the unpack failed as it should, 1 when it
    // claimed success, 77 when the mounts could not be set up. It leaves by _exit, which runs no
    // destructors, so the temporary folder stays for the parent to remove.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: first a mount namespace of its own, then every mount in it made
        // private, and only then the small file system. Without the second step the new mount
        // could spread to the namespace the child came from. It vanishes with the child, so the
        // parent sees the plain folder.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=256k") != 0) {
            ::_exit(77);
        }
        UnpackLimits limits;
        // With no reserve to keep free, the check made beforehand passes, and the failure has to
        // come from the writing itself.
        limits.keepFree = 0;
        const auto failed = extractUpdateArchive(archive, target, limits);
        ::_exit(failed ? 0 : 1);
    }
    int status = 0;
    // The verdict is asserted in the parent, since a failure recorded in the child would never
    // reach this test run.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write to a full disk was reported as unpacked";
}

// The sizes the headers give are checked before anything is written.
TEST_F(UpdateArchiveTest, TooLargeForTheLimitOrTheFreeSpaceIsRefusedBeforeWriting) {
    const std::string archive = test::makeArchive({{"App.app/", Kind::Folder, "", 0755},
                                                   {"App.app/a", Kind::File, std::string(6000, 'a')},
                                                   {"App.app/b", Kind::File, std::string(6000, 'b')}});
    UnpackLimits capped;
    // Each file of 6000 bytes fits under this limit; only their sum, 12,000, exceeds it, so the
    // check must add up the entries.
    capped.maxBytes = 10'000;
    EXPECT_EQ(extractUpdateArchive(archive, target, capped), "The update archive unpacks to more than its size limit");
    EXPECT_TRUE(fs::is_empty(target));
    UnpackLimits crowded;
    // More than any disk has free, yet only half the type's range, so adding the archive's 12,000
    // bytes to it cannot wrap round to a small number.
    crowded.keepFree = UINT64_MAX / 2;
    EXPECT_EQ(extractUpdateArchive(archive, target, crowded), "There is not enough free space to unpack the update");
    EXPECT_TRUE(fs::is_empty(target));
    // The same archive unpacks under the default limits, so the refusals above came from the
    // limits and not from its contents.
    EXPECT_EQ(extractUpdateArchive(archive, target), std::nullopt);
}

TEST_F(UpdateArchiveTest, NotAnArchiveIsRefused) {
    // Nothing at all, text without compression, and a gzip header that breaks off after three
    // bytes. The wording of the refusal is left open; there must be one, and the target must stay
    // empty.
    for (const std::string& bytes :
         {std::string(), std::string("plain text, not gzip"), std::string("\x1f\x8b\x08", 3)}) {
        const auto refused = extractUpdateArchive(bytes, target);
        ASSERT_TRUE(refused);
        EXPECT_TRUE(fs::is_empty(target));
    }
}

} // namespace
} // namespace wrenfold::update
