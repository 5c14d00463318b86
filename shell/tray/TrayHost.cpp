/*
 * Finds out whether the desktop can show a tray icon, by asking the StatusNotifierWatcher first
 * and Qt's system tray second.
 */
#include "shell/tray/TrayHost.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSystemTrayIcon>

namespace wrenfold {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
constexpr int kCallTimeoutMs = 1000;

bool watcherHasHost(const QDBusConnection& bus) {
    auto* names = bus.interface();
    if (names == nullptr || !names->isServiceRegistered(kWatcher).value()) return false;
    auto call =
        QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    // Blocks the caller for at most a second; a timeout or error comes back as a non-reply message
    // and counts as no host.
    const auto reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // Properties.Get wraps its result in a D-Bus variant, hence the two steps to the bool.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace

bool trayHostPresent(const QDBusConnection& bus) {
    return watcherHasHost(bus) || QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace wrenfold
