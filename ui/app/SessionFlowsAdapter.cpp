#include "ui/app/SessionFlowsAdapter.h"

#include "session/SessionStorage.h"
#include "session/SignInFlows.h"

namespace wrenfold::ui {

namespace {
FlowOutcome toFlowOutcome(const SignInOutcome& outcome) {
    struct {
        FlowOutcome operator()(const Session& s) const { return SignedInSession{s.server, s.token, s.userId}; }
        FlowOutcome operator()(const TwoFactorChallenge& c) const {
            return SecondFactorChallenge{c.server, c.twoFactorToken};
        }
        FlowOutcome operator()(const SsoRequired& s) const { return SsoHandOver{s.message}; }
        FlowOutcome operator()(const SignInError& e) const { return FlowFailure{e.message}; }
    } convert;
    return std::visit(convert, outcome);
}

wrenfold::SignInFlows::Done adapt(FlowDone done) {
    return [done = std::move(done)](const SignInOutcome& outcome) { done(toFlowOutcome(outcome)); };
}
} // namespace

std::string SessionFlowsAdapter::defaultServerUrl() { return storage_.defaultServerUrl(); }

std::optional<std::string> SessionFlowsAdapter::lastSignInMethod() { return storage_.lastSignInMethod(); }

void SessionFlowsAdapter::fetchAuthProviders(const std::string& serverText, std::function<void(ProviderOffer)> done) {
    flows_.fetchAuthProviders(serverText, [done = std::move(done)](AuthProviders providers) {
        done(ProviderOffer{providers.google, providers.apple});
    });
}

void SessionFlowsAdapter::signInWithPassword(const std::string& serverText, const std::string& email,
                                             const std::string& password, FlowDone done) {
    flows_.signInWithPassword(serverText, email, password, adapt(std::move(done)));
}

void SessionFlowsAdapter::verifySecondFactor(const SecondFactorChallenge& challenge, const std::string& code,
                                             bool backup, FlowDone done) {
    flows_.verifySecondFactor(TwoFactorChallenge{challenge.server, challenge.twoFactorToken}, code, backup,
                              adapt(std::move(done)));
}

void SessionFlowsAdapter::signInWithBrowser(const std::string& serverText, const std::string& provider, FlowDone done) {
    flows_.signInWithBrowser(serverText, provider, adapt(std::move(done)));
}

void SessionFlowsAdapter::cancelBrowserSignIn() { flows_.cancelBrowserSignIn(); }

} // namespace wrenfold::ui
