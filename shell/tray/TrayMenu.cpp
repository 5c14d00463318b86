/*
 * Builds the tray menu and carries out what the user picks in it. Clicks and shortcuts share one
 * path: an action's triggered signal hands its object name to choose, which compares that id and
 * then calls the event hub, the URL opener, the popover, the login item service or the
 * application's exit. The stop and autostart items start disabled and are kept as pointers, so
 * that setStopEnabled and setLoginItem can change them later.
 */
#include "shell/tray/TrayMenu.h"

#include "shell/AppConfig.h"
#include "shell/AppState.h"
#include "shell/bridge/EventHub.h"
#include "shell/bridge/UrlOpener.h"
#include "shell/login/LoginItemRules.h"
#include "shell/popover/Popover.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace wrenfold {

TrayMenu::TrayMenu(AppState& state, EventHub& events, Popover& popover, const UrlOpener& opener, bool offersUpdates)
    : state_(state),
      events_(events),
      popover_(popover),
      opener_(opener) {
    menu_.setObjectName(QStringLiteral("trayMenu"));
    stop_ = addItem("stop", QStringLiteral("Stop timer"));
    stop_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    stop_->setEnabled(false);
    addItem("continue", QStringLiteral("Continue last entry"));
    menu_.addSeparator();
    addItem("open", QStringLiteral("Open timesheet"));
    menu_.addSeparator();
    autostart_ = addItem("autostart", QStringLiteral("Launch at login"));
    autostart_->setCheckable(true);
    autostart_->setEnabled(false);
    if (offersUpdates) addItem("check-updates", QStringLiteral("Check for Updates…"));
    menu_.addSeparator();
    addItem("quit", QStringLiteral("Quit ") + QString::fromLatin1(config::kProductName))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    menu_.installEventFilter(this);
}

// An open menu holds the keyboard and Qt's shortcut map never sees its items' shortcuts, so
// the menu matches the shortcuts it shows itself.
bool TrayMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &menu_ || event->type() != QEvent::KeyPress) return false;
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (QAction* action : menu_.actions()) {
        // While the stop item is disabled, Ctrl+Alt+S matches nothing here and the key goes on to
        // the menu. Separators and items without a shortcut are passed over.
        if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
            // Closed first, so that the menu has given up the keyboard before the action runs.
            menu_.close();
            action->trigger();
            return true;
        }
    }
    return false;
}

QAction* TrayMenu::addItem(const char* id, const QString& text) {
    auto* action = menu_.addAction(text);
    action->setObjectName(QString::fromLatin1(id));
    // The shown shortcuts act only while the menu is open.
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, [this, action] { choose(action->objectName()); });
    return action;
}

void TrayMenu::setStopEnabled(bool enabled) { stop_->setEnabled(enabled); }

void TrayMenu::setLoginItem(LoginItemService* loginItem) {
    loginItem_ = loginItem;
    autostart_->setEnabled(loginItem_ != nullptr);
    // An unknown state (isEnabled without a value) shows as unchecked. setChecked does not emit
    // triggered, so setting the mark here never runs choose.
    autostart_->setChecked(loginItem_ != nullptr && loginItem_->isEnabled().value_or(false));
}

void TrayMenu::popUp(const QPoint& at) { menu_.popup(at); }

// The ids must match those the constructor gives to addItem; an id not listed here does nothing.
void TrayMenu::choose(const QString& id) {
    if (id == QLatin1String("stop") || id == QLatin1String("continue")) {
        // The item's id is also the event's payload, so renaming one changes what listeners
        // receive.
        events_.emitEvent("tray-action", id.toStdString());
    } else if (id == QLatin1String("open")) {
        const auto url = state_.timesheetUrl.get();
        if (url && !url->empty()) (void)opener_.openWebApp(*url); // failures are ignored
    } else if (id == QLatin1String("check-updates")) {
        popover_.show();
        events_.emitEvent("tray-action", "check-updates");
    } else if (id == QLatin1String("autostart")) {
        // Qt has already flipped the mark; it shows the state read back instead.
        if (loginItem_ != nullptr) autostart_->setChecked(toggleLoginItem(*loginItem_));
    } else if (id == QLatin1String("quit")) {
        QCoreApplication::exit(0);
    }
}

} // namespace wrenfold
