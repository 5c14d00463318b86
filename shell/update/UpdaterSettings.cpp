#include "shell/update/UpdaterSettings.h"

#include "shell/AppConfig.h"
#include "shell/update/BundleRename.h"

#include <filesystem>

namespace wrenfold {

update::Updater::Settings buildUpdaterSettings(const std::string& runningExecutable) {
    update::Updater::Settings settings;
    settings.endpoint = WRENFOLD_UPDATER_ENDPOINT;
    settings.publicKey = WRENFOLD_UPDATER_PUBLIC_KEY;
    settings.target = {config::kVersion, "linux", WRENFOLD_UPDATER_ARCH, "app"};
    // Only a real bundle is ever replaced, never whatever folder lies three levels above a build.
    const auto bundle = update::bundleOf(runningExecutable);
    if (bundle && bundle->extension() == ".app" &&
        std::filesystem::path(runningExecutable).parent_path().parent_path().filename() == "Contents") {
        settings.bundle = *bundle;
        settings.executable = std::filesystem::path(runningExecutable).lexically_relative(*bundle);
    }
    return settings;
}

} // namespace wrenfold
