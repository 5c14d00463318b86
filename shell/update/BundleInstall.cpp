/*
 * Replaces an installed bundle with the one in a signed update archive. installBundle picks one of
 * two ways: if the parent folder is writable it moves the archive into a staging folder there and
 * calls installStaged, else it starts the installed program in its install mode through an
 * ElevatedRunner and turns the exit status and output into a message. installStaged must keep its
 * order of verify, unpack, settle, check and swap, because the installed bundle is first touched
 * by the swap. Failures come back as text to show, and an empty optional means success.
 */
#include "shell/update/BundleInstall.h"

#include "shell/update/BundleSwap.h"
#include "shell/update/FileBytes.h"
#include "shell/update/StagingFolder.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wrenfold::update {

namespace fs = std::filesystem;

namespace {

// Checked before a chunk is appended, so the kept output can pass it by almost one buffer: 65,535
// bytes held plus 4,096 read make 69,631.
constexpr std::size_t kMaxOutputBytes = 64 * 1024UL;

// The bundle inside the unpacked archive: the one top-level folder, preferring one named like
// the installed bundle, then any "*.app".
std::optional<fs::path> bundleInside(const fs::path& unpacked, const fs::path& installedName) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(unpacked, error)) {
        // is_directory follows links, so a link to a folder has to be ruled out separately. If the
        // folder cannot be listed, the list stays empty and no bundle is found.
        if (item.is_directory(error) && !item.is_symlink(error)) folders.push_back(item.path());
    }
    // With "Wrenfold Timer.app" installed and an archive holding "Docs" and "Wrenfold.app", this
    // pass finds nothing and the next one picks "Wrenfold.app". A lone folder without the
    // extension is taken last.
    for (const auto& folder : folders) {
        if (folder.filename() == installedName) return folder;
    }
    for (const auto& folder : folders) {
        if (folder.extension() == ".app") return folder;
    }
    if (folders.size() == 1) return folders.front();
    return std::nullopt;
}

void reach(const InstallOptions& options, InstallStep step) {
    if (options.reached) options.reached(step);
}

// Reads the spawned program's output to its end, then waits for it.
ElevatedAnswer waitWithOutput(pid_t pid, int output) {
    ElevatedAnswer answer;
    char buffer[4096];
    // The pipe is drained before waitpid: a child blocked on a full pipe would never exit while
    // this process waited for it. Output over the limit is still read, then dropped.
    for (;;) {
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // A message is one short line; the rest is not needed.
        if (answer.output.size() < kMaxOutputBytes) answer.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return answer;
    }
    // A program ended by a signal has no exit status and counts as -1, like one that never
    // started.
    answer.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return answer;
}

std::string firstLine(const std::string& text) {
    const auto end = text.find('\n');
    // Without a newline `end` is npos, and substr then gives the whole text.
    return text.substr(0, end);
}

} // namespace

const char* stepName(InstallStep step) {
    switch (step) {
    case InstallStep::Staged:
        return "staged";
    case InstallStep::Verified:
        return "verified";
    case InstallStep::Unpacking:
        return "unpacking";
    case InstallStep::Unpacked:
        return "unpacked";
    case InstallStep::Checked:
        return "checked";
    case InstallStep::Swapped:
        return "swapped";
    }
    // Reached only by a value outside the enum.
    return "swapped";
}

std::optional<std::string> installStaged(const fs::path& staging, const fs::path& archive, std::string_view signature,
                                         const MinisignPublicKey& key, const InstallTarget& target,
                                         const InstallOptions& options) {
    // The same mapping is verified and later unpacked, so the archive's path is not opened again
    // between the two.
    const auto bytes = MappedFile::open(archive);
    if (!bytes) {
        return std::string(kMoveFailedMessage);
    }
    if (auto refused = verifyMinisign(key, bytes->bytes(), signature)) {
        return refused;
    }
    reach(options, InstallStep::Verified);
    const fs::path unpacked = staging / "unpacked";
    std::error_code error;
    fs::create_directory(unpacked, error);
    if (error) {
        return std::string(kMoveFailedMessage);
    }
    bool first = true;
    // The exchange answers true on the callback's first call only, so Unpacking is reported once
    // however often the callback runs.
    if (auto failed = extractUpdateArchive(bytes->bytes(), unpacked, options.limits, [&] {
            if (std::exchange(first, false)) reach(options, InstallStep::Unpacking);
        })) {
        // The archive's own faults keep their reasons; the disk's are a failed move.
        return failed->rfind("The update archive", 0) == 0 ? *failed : std::string(kMoveFailedMessage);
    }
    reach(options, InstallStep::Unpacked);
    // Owners and modes are settled while the tree is still in staging, so the bundle already has
    // them when it appears at its final path.
    if (!settleTree(unpacked)) {
        return std::string(kMoveFailedMessage);
    }
    const auto fresh = bundleInside(unpacked, target.bundle.filename());
    if (!fresh) {
        return std::string("The update archive holds no application bundle");
    }
    if (!hasExecutable(*fresh, target.executable)) {
        return std::string(kMoveFailedMessage);
    }
    reach(options, InstallStep::Checked);
    // When the swap was an atomic exchange, `fresh` now names the old bundle, inside the staging
    // folder.
    if (!swapBundle(*fresh, target.bundle, options.exchange)) {
        return std::string(kMoveFailedMessage);
    }
    reach(options, InstallStep::Swapped);
    // The new bundle is already in place, so an error here is ignored and the install still counts
    // as done.
    fs::last_write_time(target.bundle, fs::file_time_type::clock::now(), error);
    return std::nullopt;
}

std::optional<std::string> installBundle(const fs::path& archive, std::string_view signature,
                                         const MinisignPublicKey& key, const InstallTarget& target,
                                         const ElevatedRunner& elevated,
                                         const std::function<bool(const fs::path&)>& canWrite,
                                         const InstallOptions& options) {
    // The parent matters, not the bundle itself: renaming a bundle changes entries of the folder
    // that holds it. Staging there also keeps both sides of the swap on one file system.
    const fs::path parent = target.bundle.parent_path();
    if (canWrite(parent)) {
        auto staging = StagingFolder::create(parent);
        if (!staging) {
            return std::string(kMoveFailedMessage);
        }
        const fs::path staged = staging->path() / "update.tar.gz";
        std::error_code error;
        fs::rename(archive, staged, error);
        // Any failed rename leads to the copy, not only one across file systems; if the archive
        // cannot be read either, the open below fails.
        if (error) {
            // From another file system: copied.
            const int from = ::open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (from < 0) return std::string(kMoveFailedMessage);
            // UINT64_MAX leaves the copy without a size limit of its own.
            auto failed = copyOpenFile(from, staged, UINT64_MAX);
            ::close(from);
            if (failed) return std::string(kMoveFailedMessage);
        }
        reach(options, InstallStep::Staged);
        return installStaged(staging->path(), staged, signature, key, target, options);
    }
    const fs::path signatureFile = archive.parent_path() / "update.signature";
    {
        // The elevated program gets the signature as a file path, since its install mode takes two
        // paths. O_TRUNC clears what an earlier attempt left there.
        const int out = ::open(signatureFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        const bool written = out >= 0 && writeAll(out, signature);
        // Some write errors surface only at close, so a failed close counts as a failed write.
        if (out >= 0 && ::close(out) != 0) return std::string(kMoveFailedMessage);
        if (!written) return std::string(kMoveFailedMessage);
    }
    // The installed program, by its absolute path: root-owned where its folder is not writable.
    const ElevatedAnswer answer = elevated(
        {(target.bundle / target.executable).string(), kInstallModeOption, archive.string(), signatureFile.string()});
    // Pipe and spawn failures in pkexecRunner leave the status at -1 and so give this message too.
    if (answer.status == 126 || answer.status == 127 || answer.status < 0) {
        return std::string(kAuthenticationFailedMessage);
    }
    if (answer.status != 0) {
        // The install mode's first output line is the message to show. Output that is empty or
        // starts with a newline gives the general one instead.
        const std::string message = firstLine(answer.output);
        return message.empty() ? std::string(kMoveFailedMessage) : message;
    }
    return std::nullopt;
}

// Adding or removing a folder's entries needs both write and search permission on it.
bool folderWritable(const fs::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

ElevatedRunner pkexecRunner(fs::path pkexec) {
    return [pkexec = std::move(pkexec)](const std::vector<std::string>& command) {
        std::vector<std::string> all = {pkexec.string()};
        all.insert(all.end(), command.begin(), command.end());
        // argv points into the strings of `all`, which must stay alive and unchanged until the
        // spawn returns. The null entry ends the list.
        std::vector<char*> argv;
        argv.reserve(all.size() + 1);
        for (auto& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) return ElevatedAnswer{};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate on stdout stays open in the child, while O_CLOEXEC closes both original
        // pipe ends there. This process must close its own write end as well, or waitWithOutput
        // would never read the end of the output.
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        pid_t pid = 0;
        // posix_spawn, not posix_spawnp: the path is used as it is.
        const int started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        if (started != 0) {
            ::close(output[0]);
            return ElevatedAnswer{};
        }
        return waitWithOutput(pid, output[0]);
    };
}

} // namespace wrenfold::update
