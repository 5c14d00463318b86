#pragma once

#include "ports/Scheduler.h"
#include "ui/signin/SignInFlows.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace wrenfold::ui {

// The sign-in screen: both steps (password and second factor), the provider lookup, and the
// flows, one at a time. It lives only while nobody is signed in; a session found by a flow
// goes to `onSignedIn` and the screen's owner discards it.
class SignInViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString serverText READ serverText WRITE setServerText NOTIFY serverTextChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool secondFactor READ secondFactor NOTIFY secondFactorChanged)
    Q_PROPERTY(bool backupMode READ backupMode NOTIFY backupModeChanged)
    Q_PROPERTY(bool googleOffered READ googleOffered NOTIFY providersChanged)
    Q_PROPERTY(bool appleOffered READ appleOffered NOTIFY providersChanged)
    Q_PROPERTY(bool anyProvider READ anyProvider NOTIFY providersChanged)
    Q_PROPERTY(bool fieldsRequired READ fieldsRequired NOTIFY providersChanged)
    Q_PROPERTY(bool googleLastUsed READ googleLastUsed NOTIFY providersChanged)
    Q_PROPERTY(bool appleLastUsed READ appleLastUsed NOTIFY providersChanged)
    Q_PROPERTY(bool emailLastUsed READ emailLastUsed NOTIFY providersChanged)
    Q_PROPERTY(bool signInEnabled READ signInEnabled NOTIFY formChanged)
    Q_PROPERTY(bool verifyEnabled READ verifyEnabled NOTIFY formChanged)
    Q_PROPERTY(bool browserWaiting READ browserWaiting NOTIFY busyChanged)
    Q_PROPERTY(QString signInLabel READ signInLabel NOTIFY busyChanged)
    Q_PROPERTY(QString ssoLabel READ ssoLabel NOTIFY busyChanged)
    Q_PROPERTY(QString googleLabel READ googleLabel NOTIFY busyChanged)
    Q_PROPERTY(QString appleLabel READ appleLabel NOTIFY busyChanged)
    Q_PROPERTY(QString verifyLabel READ verifyLabel NOTIFY busyChanged)
    Q_PROPERTY(QString secondFactorHint READ secondFactorHint NOTIFY backupModeChanged)
    Q_PROPERTY(QString codeLabel READ codeLabel NOTIFY backupModeChanged)
    Q_PROPERTY(QString codePlaceholder READ codePlaceholder NOTIFY backupModeChanged)
    Q_PROPERTY(QString switchModeLabel READ switchModeLabel NOTIFY backupModeChanged)

public:
    static constexpr std::int64_t kLookupDelayMs = 300;

    SignInViewModel(SignInFlows& flows, Scheduler& scheduler, std::function<void(SignedInSession)> onSignedIn,
                    QObject* parent = nullptr);
    ~SignInViewModel() override;

    [[nodiscard]] QString serverText() const { return serverText_; }
    void setServerText(const QString& text);
    [[nodiscard]] QString email() const { return email_; }
    void setEmail(const QString& text);
    [[nodiscard]] QString password() const { return password_; }
    void setPassword(const QString& text);
    [[nodiscard]] QString code() const { return code_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QString busy() const { return busy_; }
    [[nodiscard]] bool secondFactor() const { return challenge_.has_value(); }
    [[nodiscard]] bool backupMode() const { return backupMode_; }
    [[nodiscard]] bool googleOffered() const { return providers_.google; }
    [[nodiscard]] bool appleOffered() const { return providers_.apple; }
    [[nodiscard]] bool anyProvider() const { return providers_.google || providers_.apple; }
    // Email and password are marked required only when no provider is offered.
    [[nodiscard]] bool fieldsRequired() const { return !anyProvider(); }
    [[nodiscard]] bool googleLastUsed() const { return providers_.google && lastMethod_ == "google"; }
    [[nodiscard]] bool appleLastUsed() const { return providers_.apple && lastMethod_ == "apple"; }
    [[nodiscard]] bool emailLastUsed() const { return anyProvider() && lastMethod_ == "email"; }
    [[nodiscard]] bool signInEnabled() const;
    [[nodiscard]] bool verifyEnabled() const;
    [[nodiscard]] QString signInLabel() const;
    [[nodiscard]] QString ssoLabel() const;
    [[nodiscard]] QString googleLabel() const;
    [[nodiscard]] QString appleLabel() const;
    [[nodiscard]] QString verifyLabel() const;
    [[nodiscard]] QString secondFactorHint() const;
    [[nodiscard]] QString codeLabel() const;
    [[nodiscard]] QString codePlaceholder() const;
    [[nodiscard]] QString switchModeLabel() const;

    // A message from outside the screen's own flows, shown under the form like theirs.
    void showError(const QString& text) { setError(text); }

    // The main step's form: Enter in a field or "Sign in"; ignored while the button is disabled.
    Q_INVOKABLE void submitPassword();
    Q_INVOKABLE void continueWithGoogle();
    Q_INVOKABLE void continueWithApple();
    Q_INVOKABLE void signInWithSso();
    // A browser sign-in is waiting for the browser (Google, Apple or single sign-on).
    [[nodiscard]] bool browserWaiting() const;
    // Gives up on it: the screen is free again, with no error; a later callback signs no one in.
    Q_INVOKABLE void cancelBrowserSignIn();
    // The code field's text as the user left it; digits only (and at most six) outside backup mode.
    Q_INVOKABLE void editCode(const QString& typed);
    Q_INVOKABLE void submitCode();
    Q_INVOKABLE void toggleBackupMode();
    Q_INVOKABLE void backToSignIn();

Q_SIGNALS:
    void serverTextChanged();
    void emailChanged();
    void passwordChanged();
    void codeChanged();
    void errorChanged();
    void busyChanged();
    void secondFactorChanged();
    void backupModeChanged();
    void providersChanged();
    void formChanged();

private:
    void scheduleLookup();
    void runFlow(const QString& marker, const std::function<void(FlowDone)>& flow);
    void finishFlow(const QString& marker, FlowOutcome outcome);
    void startBrowserFlow(const QString& provider);
    void submitCodeText(const QString& code);
    void setError(const QString& text);
    void setBusy(const QString& marker);
    void setCode(const QString& code);
    void setChallenge(std::optional<SecondFactorChallenge> challenge);

    SignInFlows& flows_;
    Scheduler& scheduler_;
    std::function<void(SignedInSession)> onSignedIn_;
    // Answers of flows and lookups may arrive after the screen is gone.
    std::shared_ptr<SignInViewModel*> self_;

    QString serverText_;
    QString email_;
    QString password_;
    QString code_;
    QString error_;
    QString busy_;
    bool cancelled_ = false; // the running browser flow was given up on: its failure is no news
    bool backupMode_ = false;
    std::optional<SecondFactorChallenge> challenge_;
    ProviderOffer providers_;
    std::string lastMethod_;
    TimerId lookupTimer_ = 0;
    std::uint64_t serverEdits_ = 0;
};

} // namespace wrenfold::ui
