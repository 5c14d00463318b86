#pragma once

#include "shell/update/Minisign.h"
#include "shell/update/UpdateArchive.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold::update {

inline constexpr const char* kPkexecPath = "/usr/bin/pkexec";
inline constexpr const char* kBundleExecutable = "Contents/MacOS/wrenfold-timer";
// The program's install mode: `{executable} --install-update ARCHIVE SIGNATURE_FILE`.
inline constexpr const char* kInstallModeOption = "--install-update";

inline constexpr const char* kAuthenticationFailedMessage = "Authentication failed or was cancelled";
inline constexpr const char* kMoveFailedMessage = "Failed to move the new app into place";

// The installed bundle, and where its executable lies inside it.
struct InstallTarget {
    std::filesystem::path bundle;
    std::filesystem::path executable = kBundleExecutable;
};

// The steps of an install, each reached once the one before is done.
enum class InstallStep { Staged, Verified, Unpacking, Unpacked, Checked, Swapped };
[[nodiscard]] const char* stepName(InstallStep step);

struct InstallOptions {
    UnpackLimits limits;
    std::function<void(InstallStep)> reached; // tests stop an install at a step
    bool exchange = true;                     // false: the two-move replace of file systems without it
};

// What an administrator's run answered: its exit status (126 or 127 when the prompt was refused
// or failed; -1 when it could not start) and what it printed.
struct ElevatedAnswer {
    int status = -1;
    std::string output;
};
// Runs a command with an administrator's rights and waits for it.
using ElevatedRunner = std::function<ElevatedAnswer(const std::vector<std::string>& command)>;

// The runner through pkexec, by its absolute path: never looked up in PATH.
[[nodiscard]] ElevatedRunner pkexecRunner(std::filesystem::path pkexec = kPkexecPath);

// Whether this process may create and remove entries in the folder.
[[nodiscard]] bool folderWritable(const std::filesystem::path& folder);

// Installs an archive already copied into `staging`, a staging folder of this process beside the
// bundle: verifies it with the key (nothing on disk changes when it does not verify), unpacks it
// there, gives the tree to this process's user, checks that the new bundle holds its executable,
// swaps it in and refreshes its modification time. Answers nothing on success, else the message.
[[nodiscard]] std::optional<std::string> installStaged(const std::filesystem::path& staging,
                                                       const std::filesystem::path& archive, std::string_view signature,
                                                       const MinisignPublicKey& key, const InstallTarget& target,
                                                       const InstallOptions& options = {});

// Installs a downloaded update archive over the bundle. When the bundle's folder can be written
// (`canWrite`), through installStaged in a staging folder beside it; otherwise the installed
// program itself does it in its install mode through `elevated`, given the archive and a file
// with the signature written beside it, which it copies before reading. Answers nothing on
// success, else the message to show.
[[nodiscard]] std::optional<std::string>
installBundle(const std::filesystem::path& archive, std::string_view signature, const MinisignPublicKey& key,
              const InstallTarget& target, const ElevatedRunner& elevated,
              const std::function<bool(const std::filesystem::path&)>& canWrite = folderWritable,
              const InstallOptions& options = {});

} // namespace wrenfold::update
