/*
 * Installs an update from two files named by a less privileged user. runInstallMode checks the
 * arguments, the bundle and the key before it touches the disk, then copies the archive into a
 * staging folder and reads the signature into memory. Only then does installStaged get to work, on
 * those copies alone. From the staging step on, every return lets the folder's destructor remove
 * what was copied.
 */
#include "shell/update/InstallMode.h"

#include "shell/update/FileBytes.h"
#include "shell/update/StagingFolder.h"
#include "shell/update/Updater.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace wrenfold::update {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxSignatureBytes = 64 * 1024ULL;

// Opens a path the user gave with that user's rights, so that it cannot make root read what
// they could not; never through a final link, never blocking on a pipe.
int openAsCaller(const fs::path& path) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the install mode runs on one thread and sets no variable
    const char* caller = std::getenv("PKEXEC_UID");
    // Without PKEXEC_UID, or when the process is not root, the file is opened with the rights the
    // process already has.
    if (caller == nullptr || ::geteuid() != 0) {
        return ::open(path.c_str(), kFlags);
    }
    uid_t uid = 0;
    const std::string_view text(caller);
    if (std::from_chars(text.data(), text.data() + text.size(), uid).ec != std::errc()) return -1;
    passwd entry{};
    passwd* user = nullptr;
    std::vector<char> strings(16384);
    if (::getpwuid_r(uid, &entry, strings.data(), strings.size(), &user) != 0 || user == nullptr) return -1;
    const gid_t group = user->pw_gid;
    // The process's own supplementary groups, kept so that they can be put back after the open.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    if (::getgroups(static_cast<int>(groups.size()), groups.data()) < 0) return -1;
    // The user id goes last, since changing the groups needs root's effective id. Only the
    // caller's primary group is taken on, so a file they can read through another group alone does
    // not open.
    if (::setgroups(1, &group) != 0 || ::setegid(group) != 0 || ::seteuid(uid) != 0) {
        std::abort(); // half-changed rights: stop rather than go on with them
    }
    const int fd = ::open(path.c_str(), kFlags);
    const int failed = errno;
    // The user id comes back first, as the two group calls need it; seteuid left the saved id
    // unchanged, which is what permits the return.
    if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(groups.size(), groups.data()) != 0) {
        std::abort();
    }
    // The restoring calls may overwrite errno, so the value from the open is put back.
    errno = failed;
    return fd;
}

int fail(std::FILE* out, const std::string& message) {
    std::fprintf(out, "%s\n", message.c_str());
    std::fflush(out);
    return 1;
}

} // namespace

int runInstallMode(const std::vector<std::string>& arguments, const InstallTarget& target,
                   std::string_view publicKeySetting, std::FILE* out, const InstallOptions& options) {
    if (arguments.size() != 2) {
        return 2;
    }
    if (target.bundle.empty()) {
        return fail(out, kNoBundleMessage);
    }
    const auto key = readMinisignPublicKey(publicKeySetting);
    if (const auto* refused = std::get_if<std::string>(&key)) {
        return fail(out, *refused);
    }
    auto staging = StagingFolder::create(target.bundle.parent_path());
    if (!staging) {
        return fail(out, kMoveFailedMessage);
    }
    const int archive = openAsCaller(arguments[0]);
    if (archive < 0) {
        return fail(out, kMoveFailedMessage);
    }
    const fs::path staged = staging->path() / "update.tar.gz";
    const auto copied = copyOpenFile(archive, staged, Updater::kMaxDownloadBytes);
    ::close(archive);
    // A filled optional is the reason the copy failed, not a success.
    if (copied) {
        return fail(out, *copied);
    }
    const int signatureFile = openAsCaller(arguments[1]);
    if (signatureFile < 0) {
        return fail(out, kMoveFailedMessage);
    }
    const auto signature = readOpenFile(signatureFile, kMaxSignatureBytes);
    ::close(signatureFile);
    if (!signature) {
        return fail(out, kBadSignatureMessage);
    }
    if (options.reached) options.reached(InstallStep::Staged);
    // From here on only root's copies are read.
    if (auto failed =
            installStaged(staging->path(), staged, *signature, std::get<MinisignPublicKey>(key), target, options)) {
        return fail(out, *failed);
    }
    return 0;
}

} // namespace wrenfold::update
