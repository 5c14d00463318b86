#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>
#include <qwindowdefs.h>

namespace wrenfold {

// Whether the panel behind an XEmbed tray icon is dark, for a tray that shows the icon's
// pixels as they are: from the colours the tray announces (_NET_SYSTEM_TRAY_COLORS), else from
// the panel's own pixels in the corners of the icon's place (transparent in our images), else
// from the desktop's palette. `iconGeometry` may be empty while the tray has not placed it yet.
[[nodiscard]] bool trayPanelIsDark(const QRect& iconGeometry);

// Tells when the window system puts one of this program's windows into another window or maps
// it: an XEmbed tray takes an icon in so, whenever it gets to it (on a busy machine seconds
// after the icon was shown) and again after the tray restarts. Without X11 it never tells.
// Main thread only.
class TrayEmbedWatch final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    TrayEmbedWatch();
    ~TrayEmbedWatch() override;
    TrayEmbedWatch(const TrayEmbedWatch&) = delete;
    TrayEmbedWatch& operator=(const TrayEmbedWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // After Qt has seen the event; `window` is the X window's id, as QWindow::winId() gives it.
    void placed(WId window);

private:
    bool installed_ = false;
};

} // namespace wrenfold
