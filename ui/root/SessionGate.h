#pragma once

#include "ports/Scheduler.h"
#include "ui/root/DragStripViewModel.h"
#include "ui/root/MainViewModel.h"
#include "ui/root/SessionServices.h"
#include "ui/signin/SignInViewModel.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace wrenfold {
class ShellApi;
}

namespace wrenfold::ui {

// The app root: decides between the sign-in screen and the signed-in view, owns the store of
// the signed-in session, and builds a fresh main view whenever the session or the workspace
// changes. Until the stored session has been read the content stays empty.
class SessionGate final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(wrenfold::ui::SignInViewModel* signIn READ signIn NOTIFY stateChanged)
    Q_PROPERTY(wrenfold::ui::MainViewModel* main READ main NOTIFY stateChanged)
    Q_PROPERTY(wrenfold::ui::DragStripViewModel* dragStrip READ dragStrip CONSTANT)
    Q_PROPERTY(int generation READ generation NOTIFY stateChanged)

public:
    // `doubleClickMs`: the platform's double-click interval, for the drag strip.
    SessionGate(SessionServices& services, Scheduler& scheduler, ShellApi& shell, int doubleClickMs,
                QObject* parent = nullptr);
    ~SessionGate() override;

    // Reads the stored session; the first screen follows from the answer.
    void start();

    // "starting", "signedOut", "signedIn" or "signingOut" (the content stays empty meanwhile).
    [[nodiscard]] QString state() const;
    [[nodiscard]] SignInViewModel* signIn() const { return signIn_; }
    [[nodiscard]] MainViewModel* main() const { return main_; }
    [[nodiscard]] DragStripViewModel* dragStrip() { return &dragStrip_; }
    [[nodiscard]] int generation() const { return generation_; }

    // The requests the signed-in screens make of the gate.
    void sessionExpired();
    // Stops the store, clears its local data, ends the session at the service and, once that
    // has finished (whatever the service answered), shows the sign-in screen.
    void signOut();
    // Asks the service to make the workspace current; on success the store's local data goes,
    // a new store follows with the next generation, and `done` gets nothing. Otherwise the store
    // stays as it is and `done` gets the message.
    void switchWorkspace(const std::string& workspaceId, AccountViewModel::SwitchDone done);

    // Escape that no control took: the main view's panels first, else hide the popover.
    Q_INVOKABLE void escape();
    // Escape while the update-required overlay covers everything: the panels beneath cannot be
    // seen, so it only hides the popover.
    Q_INVOKABLE void hidePopover();

Q_SIGNALS:
    void stateChanged();

private:
    enum class State { Starting, SignedOut, SignedIn, SigningOut };
    void enterSignedOut();
    void enterSignedIn(SignedInSession session, int generation);
    // Stops the main view's store (and, when asked, clears its local data) and lets the view go.
    void dropMain(bool clearLocalData = false);
    void dropSignIn();

    SessionServices& services_;
    Scheduler& scheduler_;
    ShellApi& shell_;
    DragStripViewModel dragStrip_;
    State state_ = State::Starting;
    QPointer<SignInViewModel> signIn_;
    QPointer<MainViewModel> main_;
    int generation_ = 0;
    // Replaced view models wait for the event loop to delete them; the gate deletes any left.
    std::vector<QPointer<QObject>> retired_;
};

} // namespace wrenfold::ui
