#pragma once

#include <QDBusConnection>

namespace wrenfold {

// Whether anything on this desktop shows tray icons: a StatusNotifierWatcher with a host (a
// panel) registered, or an XEmbed system tray. GNOME without its AppIndicator extension has
// neither. Main thread; asks the bus with a short timeout.
[[nodiscard]] bool trayHostPresent(const QDBusConnection& bus);

} // namespace wrenfold
