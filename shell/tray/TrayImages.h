#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace wrenfold {

// The tray icon, 36 x 36 unless told: a thick ring open at its upper right with a dot in the
// opening, drawn at the size asked for (a host scaling a larger one down to its panel makes it
// jagged). Idle is black (a template image where the desktop tints one); running is emerald
// #10B981.
[[nodiscard]] QImage idleTrayImage(int size = 36);
[[nodiscard]] QImage runningTrayImage(int size = 36);
// Idle on a dark panel, for trays that show our pixels as they are: white.
[[nodiscard]] QImage idleTrayImageForDarkPanel(int size = 36);

// The sizes panels show tray icons at, each drawn on its own: hosts pick the nearest.
[[nodiscard]] QList<int> trayImageSizes();
[[nodiscard]] QList<QImage> trayImagesAtEverySize(QImage (*draw)(int size));

// The same images as named icons of the program's icon folder. The idle one is symbolic:
// hosts draw it in the panel's text colour, as a template image is drawn.
[[nodiscard]] QString idleTrayIconName();
[[nodiscard]] QString runningTrayIconName();
// The icon folder of the program (an icon theme: hicolor/scalable/status): `icons` beside it in a
// bundle or a build, `../share/icons` where it is installed under a prefix (/usr/bin finds
// /usr/share/icons). Empty when the icons are in neither, so that hosts use the pixmaps instead.
[[nodiscard]] QString trayIconThemePath(const QString& programFolder);

} // namespace wrenfold
