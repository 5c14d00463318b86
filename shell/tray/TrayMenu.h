#pragma once

#include <QMenu>
#include <QObject>

namespace wrenfold {

struct AppState;
class EventHub;
class LoginItemService;
class Popover;
class UrlOpener;

// The tray menu, built once at start-up. Item ids are the actions' object names.
class TrayMenu final : public QObject {
    Q_OBJECT
public:
    // Without `offersUpdates` (a package build, whose files the package manager updates) there
    // is no "Check for Updates…".
    TrayMenu(AppState& state, EventHub& events, Popover& popover, const UrlOpener& opener, bool offersUpdates);

    [[nodiscard]] QMenu& menu() { return menu_; }
    void setStopEnabled(bool enabled);
    // Until a login item service is set, "Launch at login" is shown disabled and unchecked.
    // The service lives until the menu is no longer used.
    void setLoginItem(LoginItemService* loginItem);
    // Pops the menu up at a point of the screen; the menu stays open until the user closes it.
    void popUp(const QPoint& at);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(const QString& id);
    QAction* addItem(const char* id, const QString& text);

    AppState& state_;
    EventHub& events_;
    Popover& popover_;
    const UrlOpener& opener_;
    QMenu menu_;
    QAction* stop_ = nullptr;
    QAction* autostart_ = nullptr;
    LoginItemService* loginItem_ = nullptr;
};

} // namespace wrenfold
