#pragma once

#include "shell/update/Minisign.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold::update {

// Runs a program with arguments with an administrator's rights (pkexec), waits, and answers its
// exit status: 126 or 127 when the prompt was refused or failed; -1 when it could not start.
using ElevatedRunner = std::function<int(const std::vector<std::string>& arguments)>;

// Whether this process may create and remove entries in the folder.
[[nodiscard]] bool folderWritable(const std::filesystem::path& folder);

// Installs a downloaded update archive over the bundle at `bundle`: verifies it with the key
// first (nothing on disk changes when it does not verify), unpacks it into a temporary folder,
// puts the bundle found inside in place of the old one and refreshes its modification time.
// When the bundle's folder cannot be written (`canWrite`), the move runs through `elevated`.
// Answers nothing on success, else the message to show.
[[nodiscard]] std::optional<std::string>
installBundle(std::string_view archive, std::string_view signature, const MinisignPublicKey& key,
              const std::filesystem::path& bundle, const ElevatedRunner& elevated,
              const std::function<bool(const std::filesystem::path&)>& canWrite = folderWritable);

// pkexec with the arguments, waited for.
[[nodiscard]] int runWithPkexec(const std::vector<std::string>& arguments);

inline constexpr const char* kAuthenticationFailedMessage = "Authentication failed or was cancelled";
inline constexpr const char* kMoveFailedMessage = "Failed to move the new app into place";

} // namespace wrenfold::update
