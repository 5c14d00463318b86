#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold::update {

inline constexpr const char* kOldBundleName = "Wrenfold.app";
inline constexpr const char* kBundleName = "Wrenfold Timer.app";

// The bundle holding the executable: three levels up (executable, its folder, the contents
// folder, the bundle). Nothing when a level is missing.
[[nodiscard]] std::optional<std::filesystem::path> bundleOf(const std::filesystem::path& executable);

// Starts a program with arguments, detached, never through shell text. False when it could not start.
using DetachedLauncher = std::function<bool(const std::vector<std::string>& arguments)>;

// The start-up step that keeps the bundle under the product's current name: a bundle named
// "Wrenfold.app" is renamed to "Wrenfold Timer.app" beside it, unless something is already
// there, and the program is started again from the new place a second later. True when the
// bundle was renamed: the caller then quits with exit code 0 at once.
[[nodiscard]] bool renameOldBundle(const std::filesystem::path& executable, const DetachedLauncher& launch);

// The start-up step itself, for the running program, relaunching through launchDetached. True
// when the program is to quit with exit code 0 at once.
[[nodiscard]] bool renameRunningBundle();

// posix_spawn of the arguments in a new session, not waited for.
[[nodiscard]] bool launchDetached(const std::vector<std::string>& arguments);

// The running program's own path (/proc/self/exe), empty when unknown.
[[nodiscard]] std::filesystem::path runningExecutable();

} // namespace wrenfold::update
