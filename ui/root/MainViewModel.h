#pragma once

#include "ports/Subscription.h"
#include "ui/root/AccountViewModel.h"
#include "ui/root/NoticeListModel.h"
#include "ui/root/WorkspaceHandle.h"
#include "ui/signin/SignInFlows.h"

#include <QObject>
#include <QString>

#include "ui/bridge/ShellApi.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold::ui {

class DayViewModel;

// What the signed-in screens ask of the session gate.
struct GateRequests {
    std::function<void()> sessionExpired;
    AccountViewModel::SwitchRequest switchWorkspace;
    std::function<void()> signOut;
};

// The signed-in view: owns the session's store while it lives, chooses between "Loading…",
// the guest screen and the day view, and gives the day view its frame (sync indicator,
// notices, the Escape order). Screens that open panels report them through the three
// `…Open` properties and close them when asked.
class MainViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString screen READ screen NOTIFY frameChanged)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY frameChanged)
    Q_PROPERTY(QString guestHeading READ guestHeading NOTIFY frameChanged)
    Q_PROPERTY(bool syncVisible READ syncVisible NOTIFY frameChanged)
    Q_PROPERTY(QString syncText READ syncText NOTIFY frameChanged)
    Q_PROPERTY(QString syncIcon READ syncIcon NOTIFY frameChanged)
    Q_PROPERTY(QString syncTooltip READ syncTooltip CONSTANT)
    Q_PROPERTY(QString serverUrl READ serverUrl CONSTANT)
    Q_PROPERTY(NoticeListModel* notices READ notices CONSTANT)
    Q_PROPERTY(AccountViewModel* account READ account CONSTANT)
    // The day view's model once the workspace is known and the user tracks time in it.
    Q_PROPERTY(QObject* day READ day NOTIFY dayChanged)
    Q_PROPERTY(bool expenseEditorOpen READ expenseEditorOpen WRITE setExpenseEditorOpen NOTIFY panelsChanged)

public:
    MainViewModel(std::unique_ptr<WorkspaceHandle> store, SignedInSession session, ShellApi& shell, GateRequests gate,
                  QObject* parent = nullptr);
    ~MainViewModel() override;

    // Stops the store and stops following it; the view is being replaced.
    void discard();

    [[nodiscard]] WorkspaceHandle& store() { return *store_; }
    [[nodiscard]] const SignedInSession& session() const { return session_; }

    [[nodiscard]] QString screen() const;
    [[nodiscard]] QString workspaceName() const { return QString::fromStdString(frame_.workspaceName); }
    [[nodiscard]] QString guestHeading() const;
    [[nodiscard]] bool syncVisible() const { return !frame_.online || frame_.pending > 0; }
    [[nodiscard]] QString syncText() const;
    [[nodiscard]] QString syncIcon() const;
    [[nodiscard]] QString syncTooltip() const { return QStringLiteral("Changes sync when you're back online"); }
    [[nodiscard]] QString serverUrl() const { return QString::fromStdString(session_.server); }
    [[nodiscard]] NoticeListModel* notices() { return &notices_; }
    [[nodiscard]] AccountViewModel* account() { return &account_; }
    [[nodiscard]] QObject* day() const;

    [[nodiscard]] bool expenseEditorOpen() const { return expenseEditorOpen_; }
    void setExpenseEditorOpen(bool open);

    Q_INVOKABLE void dismissNotice(const QString& id);
    // Closes the innermost open panel (the expense editor, then the day view's entry editor or
    // add-time form), else hides the popover.
    Q_INVOKABLE void escape();
    // Opens a path of the web app (such as "/app/tasks") in the default browser.
    Q_INVOKABLE void openWebApp(const QString& path);

Q_SIGNALS:
    void frameChanged();
    void dayChanged();
    void panelsChanged();
    void closeExpenseEditorRequested();

private:
    void refresh();
    // Shell events before the day view exists wait for it ("Loading…" may last a while).
    [[nodiscard]] bool waitsForDay() const;
    void handOverToDay();

    std::unique_ptr<WorkspaceHandle> store_;
    SignedInSession session_;
    ShellApi& shell_;
    std::function<void()> onSessionExpired_;
    Subscription subscription_;
    Subscription trayActions_;
    Subscription popoverShown_;
    Subscription idleReturns_;
    struct WaitingForDay {
        std::vector<std::string> trayActions; // in order, the oldest dropped beyond a few
        std::optional<IdleReturn> idleReturn; // the newest
        bool focusForTyping = false;
    } waitingForDay_;
    FrameState frame_;
    NoticeListModel notices_;
    AccountViewModel account_;
    DayViewModel* day_ = nullptr; // reads the store, so it goes before it
    bool expenseEditorOpen_ = false;
    bool running_ = false;
    bool expiryReported_ = false;
};

} // namespace wrenfold::ui
