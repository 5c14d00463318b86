#pragma once

#include "shell/Version.h" // kVersion

#include <QSize>

namespace wrenfold::config {

// Build-time configuration of the program, in one place.
inline constexpr const char* kProductName = "Wrenfold Timer";
inline constexpr const char* kDescription = "Wrenfold Timer: the menu bar timer";
// Names the program's folder in the user's data directory and its single-instance socket.
inline constexpr const char* kAppId = "app.wrenfold.timer";
// The updater's endpoint and public key are settings of the build: shell/update/UpdaterSettings.cpp.

// The popover, the program's only window.
inline constexpr const char* kWindowLabel = "main";
inline constexpr const char* kWindowTitle = "Wrenfold Timer";
inline constexpr QSize kWindowSize{360, 520};
inline constexpr double kWindowCornerRadius = 14;
// Room around the popover's panel for its shadow, where windows can be translucent.
inline constexpr int kWindowShadowMargin = 16;

} // namespace wrenfold::config
