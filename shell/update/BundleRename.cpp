/*
 * Renames a bundle that still has its old name and starts the program again from the new path.
 * renameRunningBundle feeds the path from runningExecutable to renameOldBundle, which finds the
 * bundle with bundleOf, renames it and passes a delayed restart to the launcher. The path is read
 * before the rename, because the executable's place inside the bundle is worked out from the old
 * one.
 */
#include "shell/update/BundleRename.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wrenfold::update {

namespace fs = std::filesystem;

std::optional<fs::path> bundleOf(const fs::path& executable) {
    fs::path bundle = executable;
    // "/opt/Wrenfold.app/Contents/MacOS/wrenfold-timer" climbs to "/opt/Wrenfold.app".
    // "/usr/bin/tool" ends at "/", which is refused after the loop, and the relative "bin/tool"
    // runs out of parents inside it.
    for (int level = 0; level < 3; ++level) {
        if (!bundle.has_parent_path() || bundle.parent_path() == bundle) {
            return std::nullopt;
        }
        bundle = bundle.parent_path();
    }
    if (bundle.empty() || bundle == bundle.root_path() || !bundle.has_filename()) {
        return std::nullopt;
    }
    return bundle;
}

bool renameOldBundle(const fs::path& executable, const DetachedLauncher& launch) {
    const auto bundle = bundleOf(executable);
    if (!bundle || bundle->extension() != ".app" || bundle->filename() != kOldBundleName) {
        return false;
    }
    const fs::path renamed = bundle->parent_path() / kBundleName;
    const fs::path inside = executable.lexically_relative(*bundle);
    std::error_code error;
    // symlink_status does not follow links, so even a dangling link at the new name stops the
    // rename.
    if (fs::exists(fs::symlink_status(renamed, error))) {
        return false;
    }
    fs::rename(*bundle, renamed, error);
    if (error) {
        return false;
    }
    // There is no `open` for a bundle here: the script starts the executable at its new place.
    // The path reaches the script as $0, never as shell text.
    (void)launch({"/bin/sh", "-c", "sleep 1; exec \"$0\"", (renamed / inside).string()});
    // The launcher's answer does not matter here: the bundle has already moved, and that is what
    // true reports.
    return true;
}

bool renameRunningBundle() {
    const fs::path executable = runningExecutable();
    return !executable.empty() && renameOldBundle(executable, launchDetached);
}

bool launchDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        // posix_spawn takes non-const pointers but does not change the strings, which belong to
        // the caller and outlive the call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // In its own session the new process is cut off from this one's terminal and process group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns an error number instead of setting errno. Zero means the process was
    // created, not that its program went on to succeed.
    return started == 0;
}

fs::path runningExecutable() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self;
}

} // namespace wrenfold::update
