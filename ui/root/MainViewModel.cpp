#include "ui/root/MainViewModel.h"

#include "ui/bridge/ShellApi.h"
#include "ui/day/DayViewModel.h"

#include <utility>

namespace wrenfold::ui {

namespace {
// Presses of the tray menu or the shortcut kept while loading; older ones are dropped.
constexpr std::size_t kMaxWaitingTrayActions = 8;
} // namespace

MainViewModel::MainViewModel(std::unique_ptr<WorkspaceHandle> store, SignedInSession session, ShellApi& shell,
                             GateRequests gate, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      session_(std::move(session)),
      shell_(shell),
      onSessionExpired_(std::move(gate.sessionExpired)),
      notices_(this),
      account_(*store_, session_.server, shell, std::move(gate.switchWorkspace), std::move(gate.signOut), this) {
    subscription_ = store_->subscribe([this] { refresh(); });
    // The day view follows these itself once it exists.
    trayActions_ = shell_.onTrayAction([this](const std::string& action) {
        if (!waitsForDay()) return;
        auto& actions = waitingForDay_.trayActions;
        if (actions.size() == kMaxWaitingTrayActions) actions.erase(actions.begin());
        actions.push_back(action);
    });
    popoverShown_ = shell_.onPopoverShown([this] {
        if (!waitsForDay()) return;
        store_->dayStore().resync();
        waitingForDay_.focusForTyping = true;
    });
    idleReturns_ = shell_.onIdleReturn([this](const IdleReturn& away) {
        if (waitsForDay()) waitingForDay_.idleReturn = away;
    });
    running_ = true;
    store_->start();
    shell_.reportServerUrl(session_.server + "/app");
    refresh();
}

MainViewModel::~MainViewModel() {
    delete day_;
    discard();
}

QObject* MainViewModel::day() const { return day_; }

void MainViewModel::discard() {
    subscription_.reset();
    trayActions_.reset();
    popoverShown_.reset();
    idleReturns_.reset();
    waitingForDay_ = {};
    if (!running_) return;
    running_ = false;
    store_->stop();
}

QString MainViewModel::screen() const {
    if (!frame_.ready) return QStringLiteral("loading");
    return frame_.guest ? QStringLiteral("guest") : QStringLiteral("day");
}

QString MainViewModel::guestHeading() const {
    return QStringLiteral("You're a guest in %1").arg(QString::fromStdString(frame_.workspaceName));
}

QString MainViewModel::syncText() const {
    if (!frame_.online) return QStringLiteral("Offline");
    return frame_.pending > 0 ? QStringLiteral("Syncing") : QString();
}

// Unsent changes while online are on their way: a crossed-out cloud would say otherwise.
QString MainViewModel::syncIcon() const {
    if (!frame_.online) return QStringLiteral("cloud-off");
    return frame_.pending > 0 ? QStringLiteral("cloud-upload") : QString();
}

void MainViewModel::refresh() {
    frame_ = store_->frame();
    notices_.setNotices(frame_.notices);
    account_.setFrame(frame_);
    if (!day_ && running_ && screen() == QLatin1String("day")) {
        day_ = new DayViewModel(store_->dayStore(), shell_, this);
        // The expense editor is the innermost panel while it is open.
        connect(day_, &DayViewModel::expenseEditorChanged, this,
                [this] { setExpenseEditorOpen(day_->expenseEditorOpen()); });
        connect(this, &MainViewModel::closeExpenseEditorRequested, day_, &DayViewModel::closeExpenseEditor);
        handOverToDay();
        Q_EMIT dayChanged();
    } else if (screen() == QLatin1String("guest")) {
        waitingForDay_ = {}; // tray actions and the idle prompt do nothing for a guest
    }
    // Q_EMIT expands to nothing, so the check takes the signal's name for the statement's start.
    Q_EMIT frameChanged(); // NOLINT(readability-misleading-indentation)
    if (frame_.authError && !expiryReported_ && running_) {
        expiryReported_ = true;
        if (onSessionExpired_) onSessionExpired_();
    }
}

bool MainViewModel::waitsForDay() const { return !day_ && running_ && screen() == QLatin1String("loading"); }

void MainViewModel::handOverToDay() {
    const auto waiting = std::exchange(waitingForDay_, {});
    for (const auto& action : waiting.trayActions) day_->trayAction(action);
    if (waiting.idleReturn) day_->idleReturned(*waiting.idleReturn);
    // Last: a timer started above keeps the keyboard where it is.
    if (waiting.focusForTyping) day_->focusForTyping();
}

void MainViewModel::setExpenseEditorOpen(bool open) {
    if (open == expenseEditorOpen_) return;
    expenseEditorOpen_ = open;
    Q_EMIT panelsChanged();
}

void MainViewModel::dismissNotice(const QString& id) { store_->dismissNotice(id.toStdString()); }

void MainViewModel::escape() {
    // Only the innermost panel closes; the expense editor's owner clears its flag when it has closed.
    if (expenseEditorOpen_) {
        Q_EMIT closeExpenseEditorRequested();
    } else if (!day_ || !day_->escape()) {
        shell_.closePopover();
    }
}

void MainViewModel::openWebApp(const QString& path) { shell_.openUrl(session_.server + path.toStdString()); }

} // namespace wrenfold::ui
