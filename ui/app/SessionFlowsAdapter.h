#pragma once

#include "ui/signin/SignInFlows.h"

namespace wrenfold {
class SignInFlows;
class SessionStorage;
} // namespace wrenfold

namespace wrenfold::ui {

// The sign-in screen's flows, carried out by the session layer.
class SessionFlowsAdapter final : public ui::SignInFlows {
public:
    SessionFlowsAdapter(wrenfold::SignInFlows& flows, SessionStorage& storage) : flows_(flows), storage_(storage) {}

    std::string defaultServerUrl() override;
    std::optional<std::string> lastSignInMethod() override;
    void fetchAuthProviders(const std::string& serverText, std::function<void(ProviderOffer)> done) override;
    void signInWithPassword(const std::string& serverText, const std::string& email, const std::string& password,
                            FlowDone done) override;
    void verifySecondFactor(const SecondFactorChallenge& challenge, const std::string& code, bool backup,
                            FlowDone done) override;
    void signInWithBrowser(const std::string& serverText, const std::string& provider, FlowDone done) override;
    void cancelBrowserSignIn() override;

private:
    wrenfold::SignInFlows& flows_;
    SessionStorage& storage_;
};

} // namespace wrenfold::ui
