#pragma once

#include "shell/update/BundleInstall.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold::update {

// The privileged half of an install, run as root through pkexec by the installed program itself:
// `arguments` are the archive and the signature file that the user's process downloaded. It
// trusts nothing the user can change: it opens them with the rights of the user who asked
// (pkexec's PKEXEC_UID), copies them into a staging folder that it makes beside the bundle (on
// its file system, open to root only), and then verifies, unpacks and swaps there alone. Prints
// the failure's message as one line to `out`; answers the exit status: 0 when installed, 1 when
// not, 2 for wrong arguments.
[[nodiscard]] int runInstallMode(const std::vector<std::string>& arguments, const InstallTarget& target,
                                 std::string_view publicKeySetting, std::FILE* out, const InstallOptions& options = {});

// The program's start-up branch: when started in the install mode, runs it with this build's
// updater settings for the running executable and answers the exit status; otherwise nothing.
[[nodiscard]] std::optional<int> runInstallModeIfAsked(int argc, const char* const* argv);

} // namespace wrenfold::update
