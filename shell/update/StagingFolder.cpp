/*
 * Gives an update a private scratch folder whose flock marks it as in use. create first sweeps
 * leftovers from the same parent, then makes and locks a new folder, and the object holds the lock
 * until its destructor has removed the tree. The system drops the lock when the process dies,
 * which is how a later sweep recognises an abandoned folder.
 */
#include "shell/update/StagingFolder.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wrenfold::update {

namespace fs = std::filesystem;

namespace {

// Folders are opened up before removal: an unpacked tree may have closed some to its owner.
void removeTree(const fs::path& path) {
    std::error_code error;
    for (auto item = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error);
         !error && item != fs::recursive_directory_iterator(); item.increment(error)) {
        // Links are left out because permissions would follow them and change a folder outside the
        // tree. The change must precede the increment, which descends into the folder.
        if (item->is_directory(error) && !item->is_symlink(error)) {
            fs::permissions(item->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
    fs::remove_all(path, error);
}

} // namespace

std::optional<StagingFolder> StagingFolder::create(const fs::path& under) {
    removeAbandonedStaging(under);
    std::string pattern = (under / (std::string(kStagingPrefix) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    // Close-on-exec keeps a started program from inheriting the descriptor, and the lock with it.
    const int lock = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock >= 0) ::close(lock);
        ::rmdir(pattern.c_str());
        return std::nullopt;
    }
    return StagingFolder(pattern, lock);
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : path_(std::move(other.path_)),
      lock_(std::exchange(other.lock_, -1)) {
    // A moved-from path may keep its value, and this object's destructor would then delete the
    // tree the new one owns.
    other.path_.clear();
}

StagingFolder::~StagingFolder() {
    // The tree goes while still locked, so that another run's sweep does not start on it
    // meanwhile.
    if (!path_.empty()) removeTree(path_);
    if (lock_ >= 0) ::close(lock_);
}

void removeAbandonedStaging(const fs::path& folder) {
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        if (std::string_view(name).substr(0, std::string_view(kStagingPrefix).size()) != kStagingPrefix) continue;
        const int held = ::open(item.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (held < 0) continue;
        struct stat info {};
        // Another user's folder, or one whose run is still alive, stays.
        if (::fstat(held, &info) == 0 && info.st_uid == ::geteuid() && ::flock(held, LOCK_EX | LOCK_NB) == 0) {
            removeTree(item.path());
        }
        ::close(held);
    }
}

} // namespace wrenfold::update
