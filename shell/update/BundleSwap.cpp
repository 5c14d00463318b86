/*
 * Checks, prepares and swaps application bundles on disk. hasExecutable and settleTree work on a
 * new bundle before it goes live, and swapBundle then puts it in place, by one atomic exchange or
 * by two renames through the path from previousOf. That path is the only record of an interrupted
 * replace, so its form must stay the same between runs for the next swapBundle to find it.
 */
#include "shell/update/BundleSwap.h"

#include <cerrno>
#include <cstdio> // renameat2

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wrenfold::update {

namespace fs = std::filesystem;

namespace {

// Compares whole path components: for the folder "/a/b.app", "/a/b.app/Contents/x" gives
// "Contents/x" and passes, while "/a/b.app2" gives "../b.app2" and fails.
bool within(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

bool hasExecutable(const fs::path& bundle, const fs::path& executable) {
    std::error_code error;
    // Both paths are resolved before they are compared, so a link inside the bundle that points
    // out of it is caught, and a bundle reached through a link still matches.
    const fs::path top = fs::canonical(bundle, error);
    if (error || executable.empty() || executable.is_absolute()) return false;
    const fs::path real = fs::canonical(bundle / executable, error);
    if (error || !within(real, top)) return false;
    struct stat info {};
    return ::stat(real.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0;
}

bool settleTree(const fs::path& tree) {
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    bool all = true;
    // lstat and lchown act on a link itself, not on its target. A failure is noted and the walk
    // goes on. As for modes, 0775 becomes 0755 and 0666 becomes 0644.
    const auto settle = [&](const fs::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            all = false;
            return;
        }
        if ((info.st_uid != user || info.st_gid != group) && ::lchown(path.c_str(), user, group) != 0) all = false;
        // Links have no modes of their own.
        if (!S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
            ::chmod(path.c_str(), info.st_mode & 07755 & ~static_cast<mode_t>(S_IWGRP | S_IWOTH)) != 0) {
            all = false;
        }
    };
    settle(tree);
    std::error_code error;
    // The iterator does not descend into linked folders. An error ends the loop early, and the
    // final test then reports false.
    for (auto item = fs::recursive_directory_iterator(tree, error);
         !error && item != fs::recursive_directory_iterator(); item.increment(error)) {
        settle(item->path());
    }
    return all && !error;
}

fs::path previousOf(const fs::path& bundle) {
    // "Wrenfold Timer.app" gives ".Wrenfold Timer.app.previous".
    return bundle.parent_path() / ("." + bundle.filename().string() + ".previous");
}

bool swapBundle(const fs::path& fresh, const fs::path& bundle, bool exchange, const std::function<void()>& between) {
    const fs::path previous = previousOf(bundle);
    std::error_code error;
    if (fs::exists(fs::symlink_status(previous, error))) {
        if (!fs::exists(fs::symlink_status(bundle, error))) {
            // An earlier replace stopped between its moves: the old bundle comes back first.
            fs::rename(previous, bundle, error);
        } else {
            fs::remove_all(previous, error);
        }
        if (error) return false;
    }
    if (exchange) {
        // After a successful exchange nothing goes to `previous`, so there is nothing to clean up.
        if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) == 0) return true;
        // Only a file system without the exchange takes the two moves.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    }
    // From this rename until the next one succeeds, the bundle's path is empty; a stop in between
    // is what the check at the top recovers from on the next call.
    fs::rename(bundle, previous, error);
    if (error) return false;
    if (between) between();
    fs::rename(fresh, bundle, error);
    if (error) {
        fs::rename(previous, bundle, error);
        return false;
    }
    // The new bundle is in place, so a failed removal is ignored; the next swap clears the
    // leftovers.
    fs::remove_all(previous, error);
    return true;
}

} // namespace wrenfold::update
