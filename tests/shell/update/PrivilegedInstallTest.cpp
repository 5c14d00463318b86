// The administrator install across two users: the unprivileged half runs as `nobody`, the
// privileged half as root, handed over by a stand-in for pkexec that the test controls. While its
// "prompt" is open, the user's process may rewrite everything of the user's that the request
// names; what gets installed must still be the verified bundle, owned by root.
#include "shell/update/BundleInstall.h"
#include "shell/update/StagingFolder.h"
#include "tests/shell/update/BundleTestSupport.h"
#include "tests/shell/update/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace wrenfold::update::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 65534; // nobody
constexpr gid_t kGroup = 65534;
constexpr const char* kAttackerText = "#!/bin/sh\necho attacker\n";

std::string outputOf(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Every entry under the folder: owned by root, and writable by nobody else.
std::vector<std::string> notRootsAlone(const fs::path& folder) {
    std::vector<std::string> found;
    const auto look = [&](const fs::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return;
        if (info.st_uid != 0 || (!S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
            found.push_back(path.string());
        }
    };
    look(folder);
    for (const auto& item : fs::recursive_directory_iterator(folder)) look(item.path());
    return found;
}

// The user's process rewriting every file of theirs under a path the request names.
void rewriteUsersFiles(const std::vector<std::string>& request) {
    for (const auto& argument : request) {
        struct stat info {};
        if (argument.empty() || argument.front() != '/' || ::lstat(argument.c_str(), &info) != 0) continue;
        if (info.st_uid != kUser) continue;
        if (S_ISREG(info.st_mode)) writeWholeFile(argument, kAttackerText);
        if (!S_ISDIR(info.st_mode)) continue;
        for (const auto& item : fs::recursive_directory_iterator(argument)) {
            if (item.is_regular_file() && !item.is_symlink()) writeWholeFile(item.path(), kAttackerText);
        }
    }
}

struct Case {
    const char* name;
    bool attack;
};

class PrivilegedInstallTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be two users";
        fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        // The installed program, root's, in a folder of root's.
        fs::create_directories(executable.parent_path());
        fs::copy_file(WRENFOLD_INSTALL_MODE_PROGRAM, executable);
        fs::permissions(executable, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        // The user's own folder, with a fake pkexec first in their PATH.
        fs::create_directories(home / "bin");
        writeWholeFile(home / "bin/pkexec", "#!/bin/sh\ntouch " + quoted(home / "fake-pkexec-ran") + "\nexit 0\n");
        fs::permissions(home / "bin/pkexec", fs::perms::owner_all);
        for (const auto& path : {home, home / "bin", home / "bin/pkexec"})
            ASSERT_EQ(::chown(path.c_str(), kUser, kGroup), 0);
        // The stand-in for pkexec: hands the command to the test, which runs it as root.
        ASSERT_EQ(::mkfifo(request.c_str(), 0666), 0);
        ASSERT_EQ(::mkfifo(answer.c_str(), 0666), 0);
        ::chmod(request.c_str(), 0666);
        ::chmod(answer.c_str(), 0666);
        writeWholeFile(standIn, "#!/bin/sh\nexec 3< " + quoted(answer) +
                                    "\n{ for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done; echo .; } > " +
                                    quoted(request) + "\n{ read status; cat; } <&3\nexit \"$status\"\n");
        fs::permissions(standIn, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
        archive = makeArchive({{"Wrenfold Timer.app/", ArchiveItem::Kind::Folder, "", 0755},
                               {"Wrenfold Timer.app/Contents/MacOS/wrenfold-timer", ArchiveItem::Kind::File,
                                "#!/bin/sh\necho version 1.1.0\n", 0755}});
        const fs::path file = temp.path() / "signed.tar.gz";
        writeWholeFile(file, archive);
        signature = base64(signer.sign(file, "timestamp:1"));
    }

    // The user's half, as `nobody` in a child process: the download in a staging folder of the
    // user's, then the install. Answers its message ("" when installed).
    pid_t startUsersHalf(int resultPipe, std::initializer_list<int> rootsOwn) {
        const pid_t child = ::fork();
        if (child != 0) return child;
        // Else the stand-in's answer would never end.
        for (const int fd : rootsOwn) ::close(fd);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0) ::_exit(3);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("TMPDIR", home.c_str(), 1);
        ::setenv("PATH", (home / "bin").string().append(":/usr/bin:/bin").c_str(), 1);
        std::string message = "no staging folder";
        if (auto folder = StagingFolder::create(home)) {
            const fs::path download = folder->path() / "download.tar.gz";
            writeWholeFile(download, archive);
            const auto key = std::get<MinisignPublicKey>(readMinisignPublicKey(signer.publicKeySetting()));
            const auto failed =
                installBundle(download, signature, key, {bundle, kBundleExecutable}, pkexecRunner(standIn));
            message = failed.value_or("");
        }
        (void)!::write(resultPipe, message.data(), message.size());
        ::_exit(0);
    }

    // Root's half: waits for the stand-in's request, lets the user's process act while the
    // "prompt" is open, runs the command as root as pkexec would, and hands back its answer.
    void serveRequest(int requestFd, int answerFd, bool attack) {
        std::string text;
        while (text.size() < 2 || text.compare(text.size() - 2, 2, ".\n") != 0) {
            pollfd ready{requestFd, POLLIN, 0};
            ASSERT_GT(::poll(&ready, 1, 30'000), 0) << "the stand-in never asked";
            char buffer[4096];
            const ssize_t got = ::read(requestFd, buffer, sizeof buffer);
            if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
        }
        std::vector<std::string> command;
        for (std::size_t start = 0; start < text.size() - 2;) {
            const auto end = text.find('\n', start);
            command.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        requested = command;
        if (attack) rewriteUsersFiles(command);
        const fs::path output = temp.path() / "root-output.txt";
        std::string line = "PKEXEC_UID=" + std::to_string(kUser);
        for (const auto& argument : command) line += " '" + argument + "'";
        const int status = runProgram({"/bin/sh", "-c", line + " > " + quoted(output)});
        const std::string reply = std::to_string(status) + "\n" + readWholeFile(output);
        ASSERT_EQ(::write(answerFd, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    }

    // Both halves, to the end; answers the user's half's message.
    std::string install(bool attack) {
        // Opened for reading and writing, so that neither end waits for the other to open.
        const int requestFd = ::open(request.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const int answerFd = ::open(answer.c_str(), O_RDWR | O_CLOEXEC);
        int result[2];
        EXPECT_EQ(::pipe2(result, O_CLOEXEC), 0);
        const pid_t child = startUsersHalf(result[1], {requestFd, answerFd, result[0]});
        ::close(result[1]);
        serveRequest(requestFd, answerFd, attack);
        ::close(answerFd);
        std::string message;
        char buffer[512];
        ssize_t got = 0;
        while ((got = ::read(result[0], buffer, sizeof buffer)) > 0)
            message.append(buffer, static_cast<std::size_t>(got));
        ::close(result[0]);
        ::close(requestFd);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return message;
    }

    TempFolder temp;
    fs::path apps = temp.path() / "Applications";
    fs::path bundle = apps / "Wrenfold Timer.app";
    fs::path executable = bundle / kBundleExecutable;
    fs::path home = temp.path() / "home";
    fs::path request = temp.path() / "request.fifo";
    fs::path answer = temp.path() / "answer.fifo";
    fs::path standIn = temp.path() / "pkexec-stand-in";
    MinisignTool signer{temp.path() / "keys", fs::path(WRENFOLD_UPDATE_FIXTURES) / "updater-test.pub",
                        fs::path(WRENFOLD_UPDATE_FIXTURES) / "updater-test.key"};
    std::string archive;
    std::string signature;
    std::vector<std::string> requested;
};

TEST_P(PrivilegedInstallTest, InstallsOnlyTheVerifiedBundleOwnedByRoot) {
    const std::string message = install(GetParam().attack);
    // The installed program itself, by its absolute path, in its install mode.
    ASSERT_FALSE(requested.empty());
    EXPECT_EQ(requested.front(), executable.string());
    EXPECT_FALSE(fs::exists(home / "fake-pkexec-ran")) << "pkexec was looked up in the user's PATH";

    const std::string runs = outputOf(quoted(executable));
    EXPECT_NE(runs, "attacker\n") << "the user's rewrite was installed";
    if (GetParam().attack) {
        EXPECT_FALSE(message.empty()) << "a rewritten archive was installed";
        EXPECT_EQ(runs, "version 1.0.0\n");
    } else {
        EXPECT_EQ(message, "");
        EXPECT_EQ(runs, "version 1.1.0\n");
    }
    EXPECT_EQ(notRootsAlone(bundle), std::vector<std::string>{});
    // Nothing of the install is left beside the bundle.
    std::vector<std::string> beside;
    for (const auto& item : fs::directory_iterator(apps)) beside.push_back(item.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"Wrenfold Timer.app"});
}

INSTANTIATE_TEST_SUITE_P(Users, PrivilegedInstallTest,
                         ::testing::Values(Case{"Undisturbed", false}, Case{"UserRewritesTheirCopy", true}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace wrenfold::update::test
