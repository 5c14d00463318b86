#include "shell/update/BundleInstall.h"

#include "shell/update/UpdateArchive.h"

#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wrenfold::update {

namespace fs = std::filesystem;

namespace {

// A folder made for this install, removed with everything left in it.
class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& under) {
        std::string pattern = (under / ".wrenfold-update-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The bundle inside the unpacked archive: the one top-level folder, preferring one named like
// the installed bundle, then any "*.app".
std::optional<fs::path> bundleInside(const fs::path& unpacked, const fs::path& installedName) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(unpacked, error)) {
        if (item.is_directory(error) && !item.is_symlink(error)) folders.push_back(item.path());
    }
    for (const auto& folder : folders) {
        if (folder.filename() == installedName) return folder;
    }
    for (const auto& folder : folders) {
        if (folder.extension() == ".app") return folder;
    }
    if (folders.size() == 1) return folders.front();
    return std::nullopt;
}

// Swaps the new bundle in, keeping the old one until the new one is in place.
bool replaceInPlace(const fs::path& fresh, const fs::path& bundle, const fs::path& aside) {
    std::error_code error;
    fs::rename(bundle, aside, error);
    if (error) return false;
    fs::rename(fresh, bundle, error);
    if (error) {
        fs::rename(aside, bundle, error);
        return false;
    }
    fs::remove_all(aside, error);
    fs::last_write_time(bundle, fs::file_time_type::clock::now(), error);
    return true;
}

// The same as root: paths reach the script as arguments, never as shell text.
constexpr const char* kElevatedReplace =
    "mv -T -- \"$1\" \"$2\" || exit 3; "
    "if mv -T -- \"$0\" \"$1\"; then rm -rf -- \"$2\"; touch -c -- \"$1\"; else mv -T -- \"$2\" \"$1\"; exit 3; fi";

} // namespace

std::optional<std::string> installBundle(std::string_view archive, std::string_view signature,
                                         const MinisignPublicKey& key, const fs::path& bundle,
                                         const ElevatedRunner& elevated,
                                         const std::function<bool(const fs::path&)>& canWrite) {
    if (auto refused = verifyMinisign(key, archive, signature)) {
        return refused;
    }
    const fs::path parent = bundle.parent_path();
    const bool direct = canWrite(parent);
    // Beside the bundle when possible, so the final move is a rename on one file system.
    ScratchFolder scratch(direct ? parent : fs::temp_directory_path());
    if (scratch.path().empty()) {
        return std::string("Could not create a temporary folder for the update");
    }
    const fs::path unpacked = scratch.path() / "unpacked";
    std::error_code error;
    fs::create_directory(unpacked, error);
    if (error) {
        return std::string("Could not create a temporary folder for the update");
    }
    if (auto failed = extractUpdateArchive(archive, unpacked)) {
        return failed;
    }
    const auto fresh = bundleInside(unpacked, bundle.filename());
    if (!fresh) {
        return std::string("The update archive holds no application bundle");
    }
    const fs::path aside = scratch.path() / "previous";
    if (direct) {
        if (!replaceInPlace(*fresh, bundle, aside)) {
            return std::string(kMoveFailedMessage);
        }
        return std::nullopt;
    }
    // Readable by the administrator's shell, which runs as another user.
    fs::permissions(scratch.path(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    error);
    const int status = elevated({"/bin/sh", "-c", kElevatedReplace, fresh->string(), bundle.string(),
                                 (parent / ("." + bundle.filename().string() + ".previous")).string()});
    if (status == 126 || status == 127 || status < 0) {
        return std::string(kAuthenticationFailedMessage);
    }
    if (status != 0) {
        return std::string(kMoveFailedMessage);
    }
    return std::nullopt;
}

bool folderWritable(const fs::path& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

int runWithPkexec(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"pkexec"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "pkexec", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace wrenfold::update
