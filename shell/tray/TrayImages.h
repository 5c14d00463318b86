#pragma once

#include <QImage>

namespace wrenfold {

// The tray icon, 36 x 36: a thick ring open at its upper right with a dot in the opening.
// Idle is black (a template image where the desktop tints one); running is emerald #10B981.
[[nodiscard]] QImage idleTrayImage();
[[nodiscard]] QImage runningTrayImage();

} // namespace wrenfold
