#include "ui/root/SessionGate.h"

#include "ui/bridge/ShellApi.h"

namespace wrenfold::ui {

SessionGate::SessionGate(SessionServices& services, Scheduler& scheduler, ShellApi& shell, int doubleClickMs,
                         QObject* parent)
    : QObject(parent), services_(services), scheduler_(scheduler), shell_(shell),
      dragStrip_(shell, scheduler, doubleClickMs) {}

SessionGate::~SessionGate() {
    // A view model may still wait for its deferred deletion; nothing of it may outlive the gate.
    delete main_.data();
    delete signIn_.data();
    for (const auto& object : retired_) delete object.data();
}

void SessionGate::start() {
    QPointer<SessionGate> self(this);
    services_.readStoredSession([self](std::optional<SignedInSession> session) {
        if (!self || self->state_ != State::Starting) return;
        if (session && !session->server.empty() && !session->token.empty() && !session->userId.empty()) {
            self->enterSignedIn(std::move(*session), 0);
        } else {
            self->enterSignedOut();
        }
    });
}

QString SessionGate::state() const {
    switch (state_) {
    case State::Starting: return QStringLiteral("starting");
    case State::SignedOut: return QStringLiteral("signedOut");
    case State::SignedIn: return QStringLiteral("signedIn");
    }
    return {};
}

void SessionGate::sessionExpired() {
    if (state_ != State::SignedIn) return;
    dropMain();
    services_.expireStoredSession();
    enterSignedOut();
}

void SessionGate::signedOut() {
    if (state_ != State::SignedIn) return;
    dropMain();
    enterSignedOut();
}

void SessionGate::workspaceSwitched() {
    if (state_ != State::SignedIn || !main_) return;
    SignedInSession session = main_->session();
    enterSignedIn(std::move(session), generation_ + 1);
}

void SessionGate::escape() {
    if (main_) {
        main_->escape();
    } else {
        shell_.closePopover();
    }
}

void SessionGate::enterSignedOut() {
    dropMain();
    dropSignIn();
    state_ = State::SignedOut;
    generation_ = 0;
    signIn_ = new SignInViewModel(services_.signInFlows(), scheduler_, [this](SignedInSession session) {
        enterSignedIn(std::move(session), 0);
    });
    Q_EMIT stateChanged();
}

void SessionGate::enterSignedIn(SignedInSession session, int generation) {
    dropSignIn();
    // The old store stops before its successor starts: two never sync at once.
    dropMain();
    state_ = State::SignedIn;
    generation_ = generation;
    auto store = services_.createWorkspace(session);
    main_ = new MainViewModel(std::move(store), std::move(session), shell_, [this] { sessionExpired(); });
    Q_EMIT stateChanged();
}

void SessionGate::dropMain() {
    std::erase_if(retired_, [](const QPointer<QObject>& object) { return object.isNull(); });
    if (!main_) return;
    main_->discard();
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
