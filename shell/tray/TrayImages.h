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
// The icon folder of the program (an icon theme: hicolor/scalable/status): `icons` beside it in a
// bundle or a build, `../share/icons` where it is installed under a prefix (/usr/bin finds
// /usr/share/icons). Empty when the icons are in neither, so that hosts use the pixmaps instead.
[[nodiscard]] QString trayIconThemePath(const QString& programFolder);

} // namespace wrenfold
