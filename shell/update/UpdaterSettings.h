#pragma once

#include "shell/update/Updater.h"

#include <string>

namespace wrenfold {

// The updater settings of this build: the update service's endpoint and the minisign public key
// (the Base64 of the public-key file) that every update must be signed with, both fixed when the
// program is built; the platform; and the bundle of the running program, when it runs from one.
[[nodiscard]] update::Updater::Settings buildUpdaterSettings(const std::string& runningExecutable);

} // namespace wrenfold
