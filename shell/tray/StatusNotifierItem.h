#pragma once

#include "shell/tray/SniTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

namespace wrenfold {

// Our tray item on the session bus (org.kde.StatusNotifierItem with the Ayatana label), so that
// the timer title can sit beside the icon. It registers with the StatusNotifierWatcher, and
// again whenever a watcher appears (a panel restart), so the icon never silently vanishes.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
public:
    StatusNotifierItem(QDBusConnection bus, QString id, QString title);
    ~StatusNotifierItem() override;

    // Puts the item on the bus; false when the bus refuses.
    bool publish();
    [[nodiscard]] bool watcherPresent() const;
    [[nodiscard]] QString serviceName() const { return serviceName_; }

    // `name`: the same image as a themed icon in the icon theme folder (set before), or empty.
    // The same icon at several sizes: the host shows the one nearest its panel's.
    void setIcon(const QList<QImage>& images, const QString& name = {});
    // The folder holding the program's named icons; without one, hosts get the pixmap only.
    void setIconThemePath(const QString& path);
    void setLabel(const QString& label); // empty removes it
    void setToolTip(const QString& text);

    // Read by the adaptor.
    [[nodiscard]] QString id() const { return id_; }
    [[nodiscard]] QString title() const { return title_; }
    [[nodiscard]] SniPixmaps iconPixmap() const { return icon_; }
    [[nodiscard]] QString iconName() const { return iconName_; }
    [[nodiscard]] QString iconThemePath() const { return iconThemePath_; }
    [[nodiscard]] QString label() const { return label_; }
    [[nodiscard]] SniToolTip toolTip() const { return {{}, {}, title_, toolTip_}; }

Q_SIGNALS:
    void activated(int x, int y);
    void contextMenuRequested(int x, int y);
    // The watcher appeared or went away: the owner may switch to or from its fallback.
    void watcherChanged(bool present);

private:
    void registerWithWatcher();

    QDBusConnection bus_;
    QString id_;
    QString title_;
    QString serviceName_;
    SniPixmaps icon_;
    QString iconName_;
    QString iconThemePath_;
    QString label_;
    QString toolTip_;
    class SniAdaptor* adaptor_ = nullptr;
    QDBusServiceWatcher watcher_;
    bool published_ = false;
};

} // namespace wrenfold
