/*
 * Turns the command line into an install run, or answers nothing when the first argument is not
 * the install option.
 */
#include "shell/update/BundleRename.h"
#include "shell/update/InstallMode.h"
#include "shell/update/UpdaterSettings.h"

#include <cstdio>
#include <string_view>

namespace wrenfold::update {

std::optional<int> runInstallModeIfAsked(int argc, const char* const* argv) {
    if (argc < 2 || std::string_view(argv[1]) != kInstallModeOption) {
        return std::nullopt;
    }
    // Program name, option and two paths make four, so argv + 2 onwards holds the two arguments
    // runInstallMode demands.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s %s ARCHIVE SIGNATURE_FILE\n", argv[0], kInstallModeOption);
        return 2;
    }
    const auto settings = wrenfold::buildUpdaterSettings(runningExecutable().string());
    std::vector<std::string> arguments(argv + 2, argv + argc);
    return runInstallMode(arguments, {settings.bundle, settings.executable}, settings.publicKey, stdout);
}

} // namespace wrenfold::update
