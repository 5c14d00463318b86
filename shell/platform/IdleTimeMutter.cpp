#include "shell/platform/IdleTimeMutter.h"

#include <QDBusMessage>
#include <QDBusReply>

namespace wrenfold {

namespace {

constexpr int kCallTimeoutMs = 2000;

QDBusReply<quint64> askIdleTime(const QDBusConnection& bus) {
    const auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

} // namespace

std::unique_ptr<IdleTimeMutter> IdleTimeMutter::open(const QDBusConnection& bus, std::string& why) {
    if (!bus.isConnected()) {
        why = "GNOME's idle monitor needs the session bus, which does not answer";
        return nullptr;
    }
    const auto reply = askIdleTime(bus);
    if (!reply.isValid()) {
        why = "GNOME's idle monitor (org.gnome.Mutter.IdleMonitor) does not answer: " +
              reply.error().message().toStdString();
        return nullptr;
    }
    return std::unique_ptr<IdleTimeMutter>(new IdleTimeMutter(bus));
}

std::optional<double> IdleTimeMutter::secondsSinceLastInput() {
    const auto reply = askIdleTime(bus_);
    if (!reply.isValid()) return std::nullopt;
    return static_cast<double>(reply.value()) / 1000.0;
}

} // namespace wrenfold
