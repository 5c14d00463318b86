#include "ui/toolkit/ColorScheme.h"

#include "ui/toolkit/Theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace wrenfold::ui {

namespace {
constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kSettings = "org.freedesktop.portal.Settings";
constexpr auto kGroup = "org.freedesktop.appearance";
constexpr auto kKey = "color-scheme";

// Read answers a variant that itself may wrap a variant (older portals).
std::optional<unsigned> unwrapScheme(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const unsigned scheme = value.toUInt(&ok);
    return ok ? std::optional<unsigned>(scheme) : std::nullopt;
}
} // namespace

bool prefersDark(std::optional<unsigned> portalScheme, int windowLightness) {
    if (portalScheme == 1U) return true;
    if (portalScheme == 2U) return false;
    return windowLightness < 128;
}

ColorSchemeWatcher::ColorSchemeWatcher(Theme& theme, QDBusConnection bus, QObject* parent)
    : QObject(parent),
      theme_(theme) {
    apply();
    qApp->installEventFilter(this);
    if (!bus.isConnected()) return;
    bus.connect(kPortalService, kPortalPath, kSettings, "SettingChanged", this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettings, "Read");
    read << QString::fromLatin1(kGroup) << QString::fromLatin1(kKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError()) {
            portalScheme_ = unwrapScheme(QVariant::fromValue(reply.value()));
            apply();
        }
        w->deleteLater();
    });
}

void ColorSchemeWatcher::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != QLatin1String(kGroup) || key != QLatin1String(kKey)) return;
    portalScheme_ = unwrapScheme(QVariant::fromValue(value));
    apply();
}

void ColorSchemeWatcher::apply() {
    const int lightness = QGuiApplication::palette().color(QPalette::Window).lightness();
    theme_.setDark(prefersDark(portalScheme_, lightness));
}

bool ColorSchemeWatcher::eventFilter(QObject* watched, QEvent* e) {
    if (watched == qApp && e->type() == QEvent::ApplicationPaletteChange) apply();
    return QObject::eventFilter(watched, e);
}

} // namespace wrenfold::ui
