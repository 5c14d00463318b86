#pragma once

namespace wrenfold::updater {

// The updater's operations over the bridge, shared by the shell and the UI layer.
// `updater_check` answers null (no update) or the update's handle:
// {rid, version, currentVersion, date, body, rawJson}.
inline constexpr const char* kCheck = "updater_check";
// `updater_download_and_install` {rid}: answers once the new bundle is in place; meanwhile the
// shell emits `updater-progress` {rid, event: "Started" | "Progress" | "Finished", data}.
inline constexpr const char* kDownloadAndInstall = "updater_download_and_install";
inline constexpr const char* kProgressEvent = "updater-progress";
// `restart`: the program quits and starts again from its bundle.
inline constexpr const char* kRestart = "restart";

} // namespace wrenfold::updater
