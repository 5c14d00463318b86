#include "shell/platform/TrayPanel.h"

#include "shell/platform/Xcb.h"

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include <cstdint>
#include <optional>

namespace wrenfold {

namespace {

bool isDark(const QColor& colour) { return colour.lightnessF() < 0.5; }

// The foreground colour the system tray asks its icons to use, when it says one.
std::optional<QColor> announcedForeground() {
    xcb_connection_t* connection = xcb::connection();
    if (connection == nullptr) return std::nullopt;
    // Screen 0: desktops with several monitors have them on one X screen.
    const xcb_window_t tray = xcb::selectionOwner(connection, "_NET_SYSTEM_TRAY_S0");
    const xcb_atom_t colours = xcb::internAtom(connection, "_NET_SYSTEM_TRAY_COLORS");
    if (tray == XCB_WINDOW_NONE || colours == XCB_ATOM_NONE) return std::nullopt;
    auto property = xcb::own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, tray, colours, XCB_ATOM_CARDINAL, 0, 12), nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 48) return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    // Foreground first, as 16-bit red, green and blue.
    return QColor::fromRgba64(static_cast<quint16>(values[0]), static_cast<quint16>(values[1]),
                              static_cast<quint16>(values[2]));
}

// The panel's colour in the corners of the icon's place, where our images are transparent.
std::optional<QColor> panelBehind(const QRect& icon) {
    if (!icon.isValid() || icon.width() < 2 || icon.height() < 2) return std::nullopt;
    QScreen* screen = QGuiApplication::screenAt(icon.center());
    if (screen == nullptr) return std::nullopt;
    const QRect local = icon.translated(-screen->geometry().topLeft());
    const QImage shot = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage();
    if (shot.width() < 2 || shot.height() < 2) return std::nullopt;
    double red = 0;
    double green = 0;
    double blue = 0;
    for (const QPoint corner : {QPoint(0, 0), QPoint(shot.width() - 1, 0), QPoint(0, shot.height() - 1),
                                QPoint(shot.width() - 1, shot.height() - 1)}) {
        const QColor pixel = shot.pixelColor(corner);
        red += pixel.redF() / 4;
        green += pixel.greenF() / 4;
        blue += pixel.blueF() / 4;
    }
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

} // namespace

bool trayPanelIsDark(const QRect& iconGeometry) {
    if (auto foreground = announcedForeground()) return !isDark(*foreground);
    if (auto panel = panelBehind(iconGeometry)) return isDark(*panel);
    return isDark(QGuiApplication::palette().color(QPalette::Window));
}

TrayEmbedWatch::TrayEmbedWatch() {
    if (xcb::connection() == nullptr) return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    installed_ = true;
}

TrayEmbedWatch::~TrayEmbedWatch() {
    if (installed_ && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TrayEmbedWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    xcb_window_t window = XCB_WINDOW_NONE;
    switch (event->response_type & 0x7f) {
    case XCB_REPARENT_NOTIFY:
        window = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
        break;
    case XCB_MAP_NOTIFY:
        window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
        break;
    default:
        return false;
    }
    // Queued: Qt handles the event first, and whoever listens may ask the server again.
    QMetaObject::invokeMethod(
        this, [this, window] { Q_EMIT placed(static_cast<WId>(window)); }, Qt::QueuedConnection);
    return false;
}

} // namespace wrenfold
