#pragma once

#include <QRect>

namespace wrenfold {

// Whether the panel behind an XEmbed tray icon is dark, for a tray that shows the icon's
// pixels as they are: from the colours the tray announces (_NET_SYSTEM_TRAY_COLORS), else from
// the panel's own pixels in the corners of the icon's place (transparent in our images), else
// from the desktop's palette. `iconGeometry` may be empty while the tray has not placed it yet.
[[nodiscard]] bool trayPanelIsDark(const QRect& iconGeometry);

} // namespace wrenfold
