#pragma once

#include "shell/title/TitleTracker.h"

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QRect>

#include <memory>

class QSystemTrayIcon;
class QWindow;

namespace wrenfold {

class Popover;
class StatusNotifierItem;
class TrayEmbedWatch;
class TrayMenu;

// The tray icon `main`: our StatusNotifierItem when a watcher exists, else QSystemTrayIcon
// with the title in its tooltip. Left click toggles the popover, the context click pops the
// menu up. Main thread only.
class Tray final : public QObject {
    Q_OBJECT
public:
    Tray(QDBusConnection bus, Popover& popover, TrayMenu& menu);
    ~Tray() override;

    void start();
    // A change from the title updater, handed over to the main thread.
    void apply(const TrayChange& change);

    [[nodiscard]] StatusNotifierItem* item() const { return item_.get(); }
    // Where on the screen the XEmbed tray shows the icon; empty while the StatusNotifierItem is
    // used and while the tray has not taken the icon in.
    [[nodiscard]] QRect fallbackGeometry() const;

private:
    void leftClick(std::optional<QPoint> clickPixels);
    void popUpMenu(std::optional<QPoint> at);
    void useFallback(bool on);
    void matchPanel();
    [[nodiscard]] QWindow* fallbackWindow() const;
    [[nodiscard]] QIcon fallbackIcon() const;

    Popover& popover_;
    TrayMenu& menu_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<QSystemTrayIcon> fallback_;
    std::unique_ptr<TrayEmbedWatch> embedWatch_;
    bool running_ = false;
    bool darkPanel_ = false;
    QString toolTip_;
};

} // namespace wrenfold
