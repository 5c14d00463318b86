#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace wrenfold::ui {

class Theme;

// The desktop portal's `org.freedesktop.appearance color-scheme`: 1 prefers dark, 2 prefers
// light, 0 (or no portal) leaves the choice to the palette's lightness.
[[nodiscard]] bool prefersDark(std::optional<unsigned> portalScheme, int windowLightness);

// Keeps a Theme in step with the desktop's colour scheme: the portal setting where a portal
// answers (and its changes), else the application palette's window lightness. The portal is only
// ever asked without waiting: the palette's choice holds until its answer, so a slow or absent
// portal never holds up a frame.
class ColorSchemeWatcher final : public QObject {
    Q_OBJECT
public:
    explicit ColorSchemeWatcher(Theme& theme, QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);

private Q_SLOTS:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply();
    bool eventFilter(QObject* watched, QEvent* e) override;

    Theme& theme_;
    std::optional<unsigned> portalScheme_;
};

} // namespace wrenfold::ui
