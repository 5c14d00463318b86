#include "ui/signin/SignInViewModel.h"

#include <utility>

namespace wrenfold::ui {

namespace {
const QString kShortCode = QStringLiteral("Enter the 6-digit code from your authenticator app.");
const QString kNoText = QStringLiteral("Something went wrong. Try again.");
const QString kFinishInBrowser = QStringLiteral("Finish in your browser…");
constexpr int kCodeLength = 6;

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

// Calls `f` with the view model when it still exists.
template <typename F> auto guarded(const std::shared_ptr<SignInViewModel*>& self, F f) {
    return [weak = std::weak_ptr<SignInViewModel*>(self), f = std::move(f)](auto&&... args) mutable {
        if (auto alive = weak.lock()) f(**alive, std::forward<decltype(args)>(args)...);
    };
}
} // namespace

SignInViewModel::SignInViewModel(SignInFlows& flows, Scheduler& scheduler,
                                 std::function<void(SignedInSession)> onSignedIn, QObject* parent)
    : QObject(parent),
      flows_(flows),
      scheduler_(scheduler),
      onSignedIn_(std::move(onSignedIn)),
      self_(std::make_shared<SignInViewModel*>(this)),
      serverText_(q(flows.defaultServerUrl())),
      lastMethod_(flows.lastSignInMethod().value_or("")) {
    scheduleLookup();
}

SignInViewModel::~SignInViewModel() {
    self_.reset();
    scheduler_.cancel(lookupTimer_);
}

void SignInViewModel::setServerText(const QString& text) {
    if (text == serverText_) return;
    serverText_ = text;
    Q_EMIT serverTextChanged();
    scheduleLookup();
}

void SignInViewModel::setEmail(const QString& text) {
    if (text == email_) return;
    email_ = text;
    Q_EMIT emailChanged();
    Q_EMIT formChanged();
}

void SignInViewModel::setPassword(const QString& text) {
    if (text == password_) return;
    password_ = text;
    Q_EMIT passwordChanged();
    Q_EMIT formChanged();
}

bool SignInViewModel::signInEnabled() const { return busy_.isEmpty() && !email_.isEmpty() && !password_.isEmpty(); }
bool SignInViewModel::verifyEnabled() const { return busy_.isEmpty() && !code_.isEmpty(); }

QString SignInViewModel::signInLabel() const {
    return busy_ == u"email" ? QStringLiteral("Signing in…") : QStringLiteral("Sign in");
}
QString SignInViewModel::ssoLabel() const {
    return busy_ == u"sso" ? kFinishInBrowser : QStringLiteral("Sign in with SSO");
}
QString SignInViewModel::googleLabel() const {
    return busy_ == u"google" ? kFinishInBrowser : QStringLiteral("Continue with Google");
}
QString SignInViewModel::appleLabel() const {
    return busy_ == u"apple" ? kFinishInBrowser : QStringLiteral("Continue with Apple");
}
QString SignInViewModel::verifyLabel() const {
    return busy_ == u"code" ? QStringLiteral("Checking…") : QStringLiteral("Verify");
}
QString SignInViewModel::secondFactorHint() const {
    return backupMode_ ? QStringLiteral("Enter one of your backup codes. Each code works once.") : kShortCode;
}
QString SignInViewModel::codeLabel() const {
    return backupMode_ ? QStringLiteral("Backup code") : QStringLiteral("Authentication code");
}
QString SignInViewModel::codePlaceholder() const {
    return backupMode_ ? QStringLiteral("xxxxx-xxxxx") : QStringLiteral("123456");
}
QString SignInViewModel::switchModeLabel() const {
    return backupMode_ ? QStringLiteral("Use your authenticator app instead")
                       : QStringLiteral("Lost your phone? Use a backup code");
}

void SignInViewModel::scheduleLookup() {
    scheduler_.cancel(lookupTimer_);
    const std::uint64_t edit = ++serverEdits_;
    const std::string text = s(serverText_);
    lookupTimer_ = scheduler_.schedule(
        kLookupDelayMs, guarded(self_, [edit, text](SignInViewModel& vm) {
            vm.lookupTimer_ = 0;
            vm.flows_.fetchAuthProviders(text, guarded(vm.self_, [edit](SignInViewModel& self, ProviderOffer offer) {
                                             // An answer for a text that has since been edited is dropped.
                                             if (edit != self.serverEdits_) return;
                                             if (offer.google == self.providers_.google &&
                                                 offer.apple == self.providers_.apple)
                                                 return;
                                             self.providers_ = offer;
                                             Q_EMIT self.providersChanged();
                                         }));
        }));
}

void SignInViewModel::submitPassword() {
    if (!signInEnabled()) return;
    runFlow(QStringLiteral("email"),
            [this, server = s(serverText_), email = s(email_), password = s(password_)](FlowDone done) {
                flows_.signInWithPassword(server, email, password, std::move(done));
            });
}

void SignInViewModel::continueWithGoogle() {
    if (busy_.isEmpty() && providers_.google) startBrowserFlow(QStringLiteral("google"));
}

void SignInViewModel::continueWithApple() {
    if (busy_.isEmpty() && providers_.apple) startBrowserFlow(QStringLiteral("apple"));
}

void SignInViewModel::signInWithSso() {
    if (busy_.isEmpty()) startBrowserFlow(QStringLiteral("sso"));
}

bool SignInViewModel::browserWaiting() const { return busy_ == u"google" || busy_ == u"apple" || busy_ == u"sso"; }

void SignInViewModel::cancelBrowserSignIn() {
    if (!browserWaiting()) return;
    cancelled_ = true;
    flows_.cancelBrowserSignIn();
}

void SignInViewModel::startBrowserFlow(const QString& provider) {
    runFlow(provider, [this, server = s(serverText_), word = s(provider)](FlowDone done) {
        flows_.signInWithBrowser(server, word, std::move(done));
    });
}

void SignInViewModel::editCode(const QString& typed) {
    QString result;
    if (backupMode_) {
        result = typed;
    } else {
        for (QChar c : typed) {
            if (c >= u'0' && c <= u'9') result.append(c);
            if (result.size() == kCodeLength) break;
        }
    }
    setCode(result);
    // The field shows what was kept, even when the code itself did not change.
    if (result != typed) Q_EMIT codeChanged();
    setError({});
    if (!backupMode_ && result.size() == kCodeLength) submitCodeText(result);
}

void SignInViewModel::submitCode() { submitCodeText(code_); }

void SignInViewModel::submitCodeText(const QString& code) {
    if (!challenge_ || !busy_.isEmpty()) return;
    if (!backupMode_ && code.size() != kCodeLength) {
        setError(kShortCode);
        return;
    }
    runFlow(QStringLiteral("code"),
            [this, challenge = *challenge_, text = s(code), backup = backupMode_](FlowDone done) {
                flows_.verifySecondFactor(challenge, text, backup, std::move(done));
            });
}

void SignInViewModel::toggleBackupMode() {
    backupMode_ = !backupMode_;
    Q_EMIT backupModeChanged();
    setCode({});
    setError({});
}

void SignInViewModel::backToSignIn() {
    setChallenge(std::nullopt);
    setPassword({});
    setError({});
}

void SignInViewModel::runFlow(const QString& marker, const std::function<void(FlowDone)>& flow) {
    cancelled_ = false;
    setBusy(marker);
    setError({});
    flow(guarded(self_,
                 [marker](SignInViewModel& vm, FlowOutcome outcome) { vm.finishFlow(marker, std::move(outcome)); }));
}

void SignInViewModel::finishFlow(const QString& marker, FlowOutcome outcome) {
    const bool cancelled = std::exchange(cancelled_, false);
    if (auto* session = std::get_if<SignedInSession>(&outcome)) {
        setBusy({});
        // The owner discards this screen in answer; nothing may touch it afterwards.
        auto onSignedIn = onSignedIn_;
        if (onSignedIn) onSignedIn(std::move(*session));
        return;
    }
    if (auto* challenge = std::get_if<SecondFactorChallenge>(&outcome)) {
        setChallenge(std::move(*challenge));
        setCode({});
        if (backupMode_) {
            backupMode_ = false;
            Q_EMIT backupModeChanged();
        }
    } else if (std::holds_alternative<SsoHandOver>(outcome)) {
        setChallenge(std::nullopt);
        // Busy goes straight from this flow to the single sign-on flow, never through none.
        startBrowserFlow(QStringLiteral("sso"));
        return;
    } else {
        const auto& failure = std::get<FlowFailure>(outcome);
        if (!cancelled) setError(failure.message.empty() ? kNoText : q(failure.message));
        if (marker == u"code") setCode({});
    }
    setBusy({});
}

void SignInViewModel::setError(const QString& text) {
    if (text == error_) return;
    error_ = text;
    Q_EMIT errorChanged();
}

void SignInViewModel::setBusy(const QString& marker) {
    if (marker == busy_) return;
    busy_ = marker;
    Q_EMIT busyChanged();
    Q_EMIT formChanged();
}

void SignInViewModel::setCode(const QString& code) {
    if (code == code_) return;
    code_ = code;
    Q_EMIT codeChanged();
    Q_EMIT formChanged();
}

void SignInViewModel::setChallenge(std::optional<SecondFactorChallenge> challenge) {
    const bool was = challenge_.has_value();
    challenge_ = std::move(challenge);
    if (was != challenge_.has_value()) Q_EMIT secondFactorChanged();
}

} // namespace wrenfold::ui
