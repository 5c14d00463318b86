/*
 * Checks that a signed update archive either replaces an installed bundle completely or leaves it
 * as it was. The fixture makes a bundle at version 1.0.0 in a temporary folder, signs archives
 * with test keys and passes them to `installBundle`, which works directly or hands a command to an
 * `ElevatedRunner`. The runners here take the place of the prompt: they call `runInstallMode` in
 * this process or return a fixed answer. Results are read back from the executable and from the
 * names left beside the bundle. The interruption tests fork a child that exits at a chosen point,
 * then install again in the parent.
 */
#include "shell/update/BundleInstall.h"
#include "shell/update/BundleSwap.h"
#include "shell/update/InstallMode.h"
#include "shell/update/StagingFolder.h"
#include "tests/shell/update/BundleTestSupport.h"
#include "tests/shell/update/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wrenfold::update {
namespace {

namespace fs = std::filesystem;

class BundleInstallTest : public ::testing::Test {
protected:
    // Declared first because the members below build their paths from it; being destroyed last, it
    // also outlives them.
    test::TempFolder temp;
    test::MinisignTool tool{temp.path() / "keys"};
    test::MinisignTool otherTool{temp.path() / "other"};
    fs::path apps = temp.path() / "Applications";
    fs::path bundle = apps / "Wrenfold Timer.app";
    fs::path executable = test::makeBundle(bundle, "1.0.0");
    std::string archive = test::bundleArchive("1.1.0");
    // Raised by each runner made below, so a test can tell whether the elevated way was taken.
    int elevatedRuns = 0;

    // `std::get` throws if the setting was not read as a key, which fails the test at that point
    // instead of installing with a wrong key.
    MinisignPublicKey key() const {
        return std::get<MinisignPublicKey>(readMinisignPublicKey(tool.publicKeySetting()));
    }
    // The tool signs a file, not a buffer, so the bytes are written out first; the same file is
    // overwritten on each call. The signature file's text is returned in base64, the form in which
    // `installBundle` receives it.
    std::string signatureBy(const test::MinisignTool& signer, const std::string& bytes) const {
        const fs::path file = temp.path() / "update.tar.gz";
        test::writeWholeFile(file, bytes);
        return test::base64(signer.sign(file, "timestamp:1"));
    }
    // The downloaded archive, in a folder of its own as the updater leaves it.
    fs::path downloaded(const std::string& bytes) {
        // The counter gives `download-0`, `download-1` and so on, so a test that installs several
        // times never reuses a folder.
        const fs::path folder = temp.path() / ("download-" + std::to_string(downloads++));
        fs::create_directories(folder);
        test::writeWholeFile(folder / "download.tar.gz", bytes);
        return folder / "download.tar.gz";
    }
    // Yields nothing on success and the message for the user on failure. `canWrite` picks the way:
    // when it returns false for the folder, `elevated` gets the command. `options` go to
    // `installBundle` only; a runner that needs them in the install mode must carry its own copy,
    // as `runsItselfWith` does.
    std::optional<std::string> install(const std::string& bytes, const std::string& signature,
                                       const ElevatedRunner& elevated,
                                       const std::function<bool(const fs::path&)>& canWrite = folderWritable,
                                       const InstallOptions& options = {}) {
        return installBundle(downloaded(bytes), signature, key(), {bundle}, elevated, canWrite, options);
    }
    // Runs the elevated command's install mode in this process, without the prompt.
    ElevatedRunner runsItself() {
        // The command is the executable, the mode's option, and the two paths that
        // `runInstallMode` takes: the archive and its signature file. `at` throws on a command
        // that is too short, since the `EXPECT_EQ` checks alone would let the code go on.
        return [this](const std::vector<std::string>& command) {
            ++elevatedRuns;
            EXPECT_EQ(command.size(), 4u);
            EXPECT_EQ(command.at(0), executable.string());
            EXPECT_EQ(command.at(1), kInstallModeOption);
            // This temporary file stands in for the standard output of the elevated process. It
            // has to be rewound before reading, and only its first line is kept, with its newline;
            // without any output the answer's text stays empty.
            std::FILE* out = std::tmpfile();
            ElevatedAnswer answer;
            answer.status = runInstallMode({command.at(2), command.at(3)}, {bundle}, tool.publicKeySetting(), out);
            std::rewind(out);
            char line[512] = {};
            if (std::fgets(line, sizeof line, out) != nullptr) answer.output = line;
            std::fclose(out);
            return answer;
        };
    }
    // Like `runsItself`, but passes the options on to the install mode and drops its output,
    // leaving only the status to judge by. The options are captured by value; whatever their
    // callback refers to must still exist when the runner is called.
    ElevatedRunner runsItselfWith(const InstallOptions& options) {
        return [this, options](const std::vector<std::string>& command) {
            ++elevatedRuns;
            std::FILE* out = std::tmpfile();
            ElevatedAnswer answer;
            answer.status =
                runInstallMode({command.at(2), command.at(3)}, {bundle}, tool.publicKeySetting(), out, options);
            std::fclose(out);
            return answer;
        };
    }
    // Installs nothing: the fixed answer shows how `installBundle` reads a status and an output.
    ElevatedRunner answers(int status, const std::string& output = "") {
        return [this, status, output](const std::vector<std::string>&) {
            ++elevatedRuns;
            return ElevatedAnswer{status, output};
        };
    }
    // Directory order is unspecified, so the names are sorted before they are compared. Names
    // starting with a dot are listed too, which is how a forgotten staging folder would show up.
    std::vector<std::string> namesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    int downloads = 0;
};

TEST_F(BundleInstallTest, VerifiedArchiveReplacesTheBundle) {
    // Setting the time an hour back makes the later comparison independent of how finely the file
    // system stores times.
    const auto before = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(bundle, before);
    // Had the elevated way been taken, status 126 would have come back as a failure message, so
    // success here means the direct way.
    EXPECT_EQ(install(archive, signatureBy(tool, archive), answers(126)), std::nullopt);
    EXPECT_EQ(test::readWholeFile(executable), "version 1.1.0");
    EXPECT_GT(fs::last_write_time(bundle), before);
    EXPECT_EQ(namesIn(apps), std::vector<std::string>{"Wrenfold Timer.app"});
    EXPECT_EQ(elevatedRuns, 0);
}

TEST_F(BundleInstallTest, RefusedSignaturesLeaveTheBundleUntouched) {
    // A flipped byte, an appended byte, another key and a tampered trusted comment.
    std::string flipped = archive;
    // Flips a single bit in the middle byte, leaving the length as it was.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
    const std::pair<std::string, std::string> cases[] = {
        {flipped, kSignatureFailedMessage},
        {archive + "x", kSignatureFailedMessage},
    };
    // One signature, made over the intact archive, serves both altered versions.
    const std::string signature = signatureBy(tool, archive);
    for (const auto& [bytes, message] : cases) {
        EXPECT_EQ(install(bytes, signature, runsItself()), message);
    }
    // Here archive and signature do match, but the signer is not the key the installer was given,
    // which has its own message.
    EXPECT_EQ(install(archive, signatureBy(otherTool, archive), runsItself()), kOtherKeyMessage);
    // The signature over the archive holds, the one over its trusted comment no longer does.
    const fs::path file = temp.path() / "update.tar.gz";
    test::writeWholeFile(file, archive);
    std::string signatureFile = tool.sign(file, "timestamp:1 file:update.tar.gz");
    const std::size_t comment = signatureFile.find("timestamp:1");
    // `replace` throws when given `npos`, so the test stops here if the comment is not found.
    ASSERT_NE(comment, std::string::npos);
    // 11 is the length of `timestamp:1`; the replacement is as long, so only one digit of the
    // signature file changes.
    signatureFile.replace(comment, 11, "timestamp:2");
    EXPECT_EQ(install(archive, test::base64(signatureFile), runsItself()), kTrustedCommentFailedMessage);
    EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
    EXPECT_EQ(namesIn(apps), std::vector<std::string>{"Wrenfold Timer.app"});
}

TEST_F(BundleInstallTest, SignedButUnsafeArchiveIsRefused) {
    using Kind = test::ArchiveItem::Kind;
    // The link sits in `Contents`, so the first `..` of its target is the bundle and the second is
    // the folder around it.
    const std::pair<std::vector<test::ArchiveItem>, const char*> cases[] = {
        {{{"../escaped", Kind::File, "x"}}, "The update archive holds a path with `..`"},
        // Once installed, the link would lead to the folder holding the bundle.
        {{{"Wrenfold Timer.app/", Kind::Folder, "", 0755},
          {"Wrenfold Timer.app/Contents/MacOS/wrenfold-timer", Kind::File, "version 1.1.0", 0755},
          {"Wrenfold Timer.app/Contents/up", Kind::Symlink, "../.."}},
         "The update archive holds a link that points outside it"},
    };
    // Each archive gets a genuine signature, so the refusal can only come from checking its
    // contents.
    for (const auto& [items, message] : cases) {
        const std::string unsafe = test::makeArchive(items);
        const auto refused = install(unsafe, signatureBy(tool, unsafe), runsItself());
        ASSERT_TRUE(refused);
        // `rfind` from position 0 matches only at the start, so the message may go on with details
        // after the expected text.
        EXPECT_EQ(refused->rfind(message, 0), 0u) << *refused;
    }
    EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
    EXPECT_EQ(namesIn(apps), std::vector<std::string>{"Wrenfold Timer.app"});
    // Taken from `apps`, the path `../escaped` would end up here.
    EXPECT_FALSE(fs::exists(temp.path() / "escaped"));
}

TEST_F(BundleInstallTest, ANonWritableFolderGoesThroughTheElevatedCommand) {
    // Answers without looking at the real permissions, so the elevated way is taken even if the
    // test runs as a user who can write anywhere.
    const auto notWritable = [](const fs::path&) { return false; };
    EXPECT_EQ(install(archive, signatureBy(tool, archive), runsItself(), notWritable), std::nullopt);
    EXPECT_EQ(elevatedRuns, 1);
    EXPECT_EQ(test::readWholeFile(executable), "version 1.1.0");
    EXPECT_EQ(namesIn(apps), std::vector<std::string>{"Wrenfold Timer.app"});
}

TEST_F(BundleInstallTest, ElevatedFailuresHaveTheirMessages) {
    const auto notWritable = [](const fs::path&) { return false; };
    const std::string signature = signatureBy(tool, archive);
    // -1 is what `pkexecRunner` reports when its program does not exist; it is treated like the
    // two statuses that mean no authorization.
    for (const int status : {126, 127, -1}) {
        EXPECT_EQ(install(archive, signature, answers(status), notWritable), kAuthenticationFailedMessage) << status;
    }
    // With no output to quote, another failing status gives the general message. In the next case
    // the output's line is used instead, without its newline.
    EXPECT_EQ(install(archive, signature, answers(3), notWritable), kMoveFailedMessage);
    // The install mode's own message, from its output.
    EXPECT_EQ(install(archive, signature, answers(1, "The signature verification failed\n"), notWritable),
              "The signature verification failed");
    EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
}

TEST_F(BundleInstallTest, ArchiveWithoutAFolderIsRefused) {
    // The only entry is a file at the top level, so there is no folder that could be the bundle.
    const std::string loose = test::makeArchive({{"readme.txt", test::ArchiveItem::Kind::File, "x"}});
    EXPECT_EQ(install(loose, signatureBy(tool, loose), runsItself()), "The update archive holds no application bundle");
    EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
}

// The two ways in: straight into a writable folder, and the install mode an administrator runs.
class BundleInstallWayTest : public BundleInstallTest, public ::testing::WithParamInterface<bool> {
protected:
    std::optional<std::string> installEitherWay(const std::string& bytes, const InstallOptions& options = {}) {
        // The parameter is turned round for `canWrite`: true means the folder counts as not
        // writable, so `runsItself` is called.
        const bool elevated = GetParam();
        return install(
            bytes, signatureBy(tool, bytes), runsItself(), [elevated](const fs::path&) { return !elevated; }, options);
    }
};

// An earlier install that stopped half-way left its scratch and the old bundle aside.
TEST_P(BundleInstallWayTest, LeftoversOfAnInterruptedInstallAreCleared) {
    // The bundle itself is still in place here, so the one set aside is surplus and has to go, not
    // be moved back.
    test::makeBundle(previousOf(bundle), "0.9.0");
    test::writeWholeFile(apps / ".wrenfold-update-Ab12Cd/unpacked/junk", std::string(1024, 'j'));
    EXPECT_EQ(installEitherWay(archive), std::nullopt);
    EXPECT_EQ(test::readWholeFile(executable), "version 1.1.0");
    EXPECT_EQ(namesIn(apps), std::vector<std::string>{"Wrenfold Timer.app"});
}

// Another platform's bundle or a packaging slip: no executable where this platform runs it.
TEST_P(BundleInstallWayTest, ABundleWithoutItsExecutableReplacesNothing) {
    using Kind = test::ArchiveItem::Kind;
    // In order: no executable at all, a file without the execute bit, a folder at the executable's
    // path, and an executable under another name. The folder has mode 0755, so a check of the
    // execute bit alone would accept it.
    const std::vector<std::vector<test::ArchiveItem>> bundles = {
        {{"Wrenfold Timer.app/Contents/Resources/readme.txt", Kind::File, "x"}},
        {{"Wrenfold Timer.app/Contents/MacOS/wrenfold-timer", Kind::File, "not executable", 0644}},
        {{"Wrenfold Timer.app/Contents/MacOS/wrenfold-timer/", Kind::Folder, "", 0755}},
        {{"Wrenfold Timer.app/Contents/MacOS/Wrenfold Timer", Kind::File, "other name", 0755}},
    };
    for (const auto& items : bundles) {
        const std::string wrong = test::makeArchive(items);
        EXPECT_EQ(installEitherWay(wrong), kMoveFailedMessage);
        EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
        EXPECT_EQ(namesIn(apps), std::vector<std::string>{"Wrenfold Timer.app"});
    }
}

// The download on another file system than the bundle (a tmpfs): the staging folder that the
// swap renames from is still beside the bundle, on its file system.
TEST_P(BundleInstallWayTest, StagingIsOnTheBundlesFileSystem) {
    struct stat shm {};
    struct stat here {};
    ASSERT_EQ(::stat(apps.c_str(), &here), 0);
    // Needs two file systems: the test is skipped where `/dev/shm` is absent or shares its device
    // number with the bundle's folder.
    if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == here.st_dev) GTEST_SKIP() << "no second file system";
    auto elsewhere = StagingFolder::create("/dev/shm");
    ASSERT_TRUE(elsewhere);
    test::writeWholeFile(elsewhere->path() / "download.tar.gz", archive);
    std::vector<fs::path> staged;
    InstallOptions options;
    // Looks into the bundle's folder at the `Checked` step, when the new bundle is unpacked but
    // not yet swapped in. A folder counts only if it has the staging prefix, the same device
    // number as `apps`, and the unpacked bundle inside.
    options.reached = [&](InstallStep step) {
        if (step != InstallStep::Checked) return;
        for (const auto& item : fs::directory_iterator(apps)) {
            struct stat info {};
            if (item.path().filename().string().rfind(kStagingPrefix, 0) == 0 &&
                ::stat(item.path().c_str(), &info) == 0 && info.st_dev == here.st_dev &&
                fs::exists(item.path() / "unpacked/Wrenfold Timer.app")) {
                staged.push_back(item.path());
            }
        }
    };
    const bool elevated = GetParam();
    // Calls `installBundle` itself because `install` would first copy the archive into the
    // temporary folder. The options are given twice, to the runner and to the direct way, so the
    // callback is reached in both.
    EXPECT_EQ(installBundle(
                  elsewhere->path() / "download.tar.gz", signatureBy(tool, archive), key(), {bundle},
                  runsItselfWith(options), [elevated](const fs::path&) { return !elevated; }, options),
              std::nullopt);
    // Also fails if the callback never ran, as the list would then be empty.
    EXPECT_EQ(staged.size(), 1u);
    EXPECT_EQ(test::readWholeFile(executable), "version 1.1.0");
    EXPECT_EQ(namesIn(apps), std::vector<std::string>{"Wrenfold Timer.app"});
}

INSTANTIATE_TEST_SUITE_P(Ways, BundleInstallWayTest, ::testing::Values(false, true),
                         [](const auto& param) { return std::string(param.param ? "Administrator" : "Direct"); });

// An install killed at each of its steps, in a child process: the bundle's path then holds the
// old or the new bundle, whole and runnable, and the next install clears what was left.
struct KillCase {
    // The child exits as soon as the install reports this step.
    InstallStep step;
    // True calls `runInstallMode` in the child, false calls `installBundle`.
    bool administrator;
    // Copied into the install options; false makes the swap use two moves, with a moment between
    // them when the bundle's path is empty.
    bool exchange;
};

class BundleInstallKillTest : public BundleInstallTest, public ::testing::WithParamInterface<KillCase> {};

// The executable is a shell script that prints its version, so running it proves the bundle works,
// beyond the file merely being there.
std::string scriptArchive(const std::string& version) {
    return test::makeArchive({{"Wrenfold Timer.app/", test::ArchiveItem::Kind::Folder, "", 0755},
                              {"Wrenfold Timer.app/Contents/MacOS/wrenfold-timer", test::ArchiveItem::Kind::File,
                               "#!/bin/sh\necho " + version + "\n", 0755},
                              {"Wrenfold Timer.app/Contents/Resources/payload", test::ArchiveItem::Kind::File,
                               std::string(256 * 1024, 'p'), 0644}});
}

// The single quotes keep the space in the bundle's name together, so the path must not contain a
// single quote itself. Only standard output is collected; a program that cannot be started gives
// an empty string.
std::string runs(const fs::path& program) {
    std::string out;
    if (FILE* pipe = ::popen(("'" + program.string() + "'").c_str(), "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST_P(BundleInstallKillTest, LeavesTheOldOrTheNewBundleWhole) {
    const KillCase kill = GetParam();
    // The fixture's executable holds plain text, so it is replaced by a script that can really run
    // and print the old version.
    test::writeWholeFile(executable, "#!/bin/sh\necho 1.0.0\n");
    fs::permissions(executable, fs::perms::owner_all);
    const std::string next = scriptArchive("1.1.0");
    const std::string signature = signatureBy(tool, next);
    const fs::path download = downloaded(next);
    InstallOptions options;
    options.exchange = kill.exchange;
    // `_exit` runs no destructors, so nothing tidies up on the way out, much as if the process had
    // been killed. Status 9 differs from the 0 and 1 with which the direct branch ends, so the
    // parent can tell that the step was reached.
    options.reached = [&](InstallStep step) {
        if (step == kill.step) ::_exit(9);
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The install mode reads the signature from a file, so it is written beside the download
        // first. Both branches end in `_exit`, which keeps the child from returning into the test
        // framework and deleting the parent's temporary folder.
        if (kill.administrator) {
            test::writeWholeFile(download.parent_path() / "update.signature", signature);
            ::_exit(runInstallMode({download.string(), (download.parent_path() / "update.signature").string()},
                                   {bundle}, tool.publicKeySetting(), stdout, options));
        }
        ::_exit(installBundle(download, signature, key(), {bundle}, answers(126), folderWritable, options) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9) << "the install never reached " << stepName(kill.step);
    // Only after the swap is the new version in place; at each earlier step the old one must still
    // run.
    EXPECT_EQ(runs(executable), kill.step == InstallStep::Swapped ? "1.1.0\n" : "1.0.0\n");

    const std::string later = scriptArchive("1.2.0");
    // The follow-up install goes the direct way whichever way was interrupted, and it has to clear
    // the leftovers itself.
    EXPECT_EQ(install(later, signatureBy(tool, later), answers(126)), std::nullopt);
    EXPECT_EQ(runs(executable), "1.2.0\n");
    EXPECT_EQ(namesIn(apps), std::vector<std::string>{"Wrenfold Timer.app"});
}

// Six steps with three combinations each give 18 cases; the administrator's way is not combined
// with the two moves.
std::vector<KillCase> killCases() {
    std::vector<KillCase> cases;
    for (const auto step : {InstallStep::Staged, InstallStep::Verified, InstallStep::Unpacking, InstallStep::Unpacked,
                            InstallStep::Checked, InstallStep::Swapped}) {
        cases.push_back({step, false, true});
        cases.push_back({step, true, true});
        cases.push_back({step, false, false});
    }
    return cases;
}

// GoogleTest wants unique names of letters, digits and underscores. The case `{step, false,
// false}` becomes the step's name followed by `_direct_twoMoves`.
INSTANTIATE_TEST_SUITE_P(Steps, BundleInstallKillTest, ::testing::ValuesIn(killCases()), [](const auto& param) {
    return std::string(stepName(param.param.step)) + (param.param.administrator ? "_administrator" : "_direct") +
           (param.param.exchange ? "" : "_twoMoves");
});

// Without the exchange, a replace interrupted between its two moves leaves the old bundle aside;
// the next install puts it back before anything else.
TEST_F(BundleInstallTest, AnOldBundleLeftAsideIsMovedBackFirst) {
    const fs::path fresh = temp.path() / "fresh.app";
    test::makeBundle(fresh, "1.1.0");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The callback runs between the two moves, so the child ends with the old bundle set aside and
    // `fresh` not yet moved in.
    if (child == 0) ::_exit(swapBundle(fresh, bundle, false, [] { ::_exit(9); }) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(fs::exists(bundle));
    ASSERT_TRUE(fs::exists(previousOf(bundle)));
    // `fresh` is still there, because the child never reached the second move, so the same swap
    // can be run again to its end.
    EXPECT_TRUE(swapBundle(fresh, bundle, false));
    EXPECT_EQ(test::readWholeFile(executable), "version 1.1.0");
    EXPECT_EQ(namesIn(apps), std::vector<std::string>{"Wrenfold Timer.app"});
}

// pkexec runs by its absolute path: one of the same name earlier in PATH never runs.
TEST_F(BundleInstallTest, PkexecIsNeverLookedUpInPath) {
    const fs::path fakeFolder = temp.path() / "bin";
    const fs::path ran = temp.path() / "fake-ran";
    fs::create_directories(fakeFolder);
    // If it ever ran, this script would leave the file `ran` behind.
    test::writeWholeFile(fakeFolder / "pkexec", "#!/bin/sh\ntouch '" + ran.string() + "'\n");
    fs::permissions(fakeFolder / "pkexec", fs::perms::owner_all);
    // Runs whatever it is given, so the output and status that come back are those of the command
    // itself.
    const fs::path standIn = temp.path() / "stand-in";
    test::writeWholeFile(standIn, "#!/bin/sh\nexec \"$@\"\n");
    fs::permissions(standIn, fs::perms::owner_all);
    // Copied into a string because `setenv` may invalidate the pointer that `getenv` returned.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (fakeFolder.string() + ":" + path).c_str(), 1);
    const ElevatedAnswer echoed = pkexecRunner(standIn)({"/bin/echo", "approved"});
    // A missing program must give -1 and not fall back to the `pkexec` that is now first in
    // `PATH`.
    const ElevatedAnswer missing = pkexecRunner(temp.path() / "no-pkexec")({"/bin/echo", "approved"});
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(echoed.status, 0);
    EXPECT_EQ(echoed.output, "approved\n");
    EXPECT_EQ(missing.status, -1);
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_EQ(std::string(kPkexecPath), "/usr/bin/pkexec");
}

} // namespace
} // namespace wrenfold::update
