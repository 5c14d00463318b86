#include "ui/root/SessionGate.h"

#include "ui/bridge/ShellApi.h"

namespace wrenfold::ui {

namespace {
constexpr auto kUnsentChanges = "Some changes haven't synced yet. Try again when you're online.";
constexpr auto kSwitching = "Switching workspace. Try again in a moment.";
} // namespace

SessionGate::SessionGate(SessionServices& services, Scheduler& scheduler, ShellApi& shell, int doubleClickMs,
                         QObject* parent)
    : QObject(parent),
      services_(services),
      scheduler_(scheduler),
      shell_(shell),
      dragStrip_(shell, scheduler, doubleClickMs) {}

SessionGate::~SessionGate() {
    // A view model may still wait for its deferred deletion; nothing of it may outlive the gate.
    delete main_.data();
    delete signIn_.data();
    for (const auto& object : retired_) delete object.data();
}

void SessionGate::start() {
    QPointer<SessionGate> self(this);
    services_.readStoredSession([self](StoredSession stored) {
        if (!self || self->state_ != State::Starting) return;
        auto& session = stored.session;
        if (session && !session->server.empty() && !session->token.empty() && !session->userId.empty()) {
            self->enterSignedIn(std::move(*session), 0);
            return;
        }
        self->enterSignedOut();
        // A locked keychain is not a sign-out: say why the session did not come back.
        if (!stored.error.empty()) self->signIn_->showError(QString::fromStdString(stored.error));
    });
}

QString SessionGate::state() const {
    switch (state_) {
    case State::Starting:
        return QStringLiteral("starting");
    case State::SignedOut:
        return QStringLiteral("signedOut");
    case State::SignedIn:
        return QStringLiteral("signedIn");
    case State::SigningOut:
        return QStringLiteral("signingOut");
    }
    return {};
}

void SessionGate::sessionExpired() {
    if (state_ != State::SignedIn) return;
    dropMain();
    services_.expireStoredSession();
    enterSignedOut();
}

void SessionGate::signOut() {
    if (state_ != State::SignedIn || !main_) return;
    const SignedInSession session = main_->session();
    // Nothing of the user stays behind: commands not yet sent are dropped with the cache.
    dropMain(true);
    state_ = State::SigningOut;
    Q_EMIT stateChanged();
    QPointer<SessionGate> self(this);
    services_.signOut(session, [self] {
        if (self && self->state_ == State::SigningOut) self->enterSignedOut();
    });
}

void SessionGate::switchWorkspace(const std::string& workspaceId, AccountViewModel::SwitchDone done) {
    if (state_ != State::SignedIn || !main_) return;
    if (main_->store().frame().pending > 0) return done(kUnsentChanges);
    QPointer<SessionGate> self(this);
    QPointer<MainViewModel> view(main_);
    // A command queued now would go with the outbox once the service has switched.
    main_->store().holdDispatch(kSwitching);
    main_->store().requestWorkspaceSwitch(workspaceId,
                                          [self, view, done = std::move(done)](std::optional<std::string> error) {
                                              // A view replaced meanwhile (expiry, sign-out) has nothing left to
                                              // switch.
                                              if (!self || !view || view != self->main_) return;
                                              view->store().holdDispatch(std::nullopt);
                                              if (error) return done(std::move(error));
                                              // Whatever was queued meanwhile would go with the outbox.
                                              if (view->store().frame().pending > 0) return done(kUnsentChanges);
                                              done(std::nullopt);
                                              SignedInSession session = view->session();
                                              // The old workspace's cache and outbox must not show up in the new one.
                                              self->dropMain(true);
                                              self->enterSignedIn(std::move(session), self->generation_ + 1);
                                          });
}

void SessionGate::escape() {
    if (main_) {
        main_->escape();
    } else {
        shell_.closePopover();
    }
}

void SessionGate::hidePopover() { shell_.closePopover(); }

void SessionGate::enterSignedOut() {
    dropMain();
    dropSignIn();
    state_ = State::SignedOut;
    generation_ = 0;
    signIn_ = new SignInViewModel(services_.signInFlows(), scheduler_,
                                  [this](SignedInSession session) { enterSignedIn(std::move(session), 0); });
    Q_EMIT stateChanged();
}

void SessionGate::enterSignedIn(SignedInSession session, int generation) {
    dropSignIn();
    // The old store stops before its successor starts: two never sync at once.
    dropMain();
    state_ = State::SignedIn;
    generation_ = generation;
    auto store = services_.createWorkspace(session);
    GateRequests requests{
        [this] { sessionExpired(); },
        [this](const std::string& workspaceId, AccountViewModel::SwitchDone done) {
            switchWorkspace(workspaceId, std::move(done));
        },
        [this] { signOut(); },
    };
    main_ = new MainViewModel(std::move(store), std::move(session), shell_, std::move(requests));
    Q_EMIT stateChanged();
}

void SessionGate::dropMain(bool clearLocalData) {
    std::erase_if(retired_, [](const QPointer<QObject>& object) { return object.isNull(); });
    if (!main_) return;
    main_->discard();
    if (clearLocalData) main_->store().clearLocalData();
    // QML may still hold it until the next frame; it goes with the event loop.
    main_->deleteLater();
    retired_.emplace_back(main_.data());
    main_ = nullptr;
}

void SessionGate::dropSignIn() {
    if (!signIn_) return;
    signIn_->deleteLater();
    retired_.emplace_back(signIn_.data());
    signIn_ = nullptr;
}

} // namespace wrenfold::ui
