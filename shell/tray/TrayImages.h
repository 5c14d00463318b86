#pragma once

#include <QImage>
#include <QString>

namespace wrenfold {

// The tray icon, 36 x 36: a thick ring open at its upper right with a dot in the opening.
// Idle is black (a template image where the desktop tints one); running is emerald #10B981.
[[nodiscard]] QImage idleTrayImage();
[[nodiscard]] QImage runningTrayImage();
// Idle on a dark panel, for trays that show our pixels as they are: white.
[[nodiscard]] QImage idleTrayImageForDarkPanel();

// The same images as named icons of the program's icon folder. The idle one is symbolic:
// hosts draw it in the panel's text colour, as a template image is drawn.
[[nodiscard]] QString idleTrayIconName();
[[nodiscard]] QString runningTrayIconName();
// The icon folder beside the program (an icon theme: hicolor/scalable/status); empty when the
// icons are not there, so that hosts use the pixmaps instead.
[[nodiscard]] QString trayIconThemePath(const QString& programFolder);

} // namespace wrenfold
