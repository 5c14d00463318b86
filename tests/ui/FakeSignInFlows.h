#pragma once

#include "ui/signin/SignInFlows.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace wrenfold::uitest {

// Records every flow and provider lookup; the test answers them when it chooses.
class FakeSignInFlows final : public ui::SignInFlows {
public:
    struct Call {
        std::string kind; // "password", "code", "browser"
        std::vector<std::string> args;
        ui::FlowDone done;
    };
    struct Lookup {
        std::string server;
        std::function<void(ui::ProviderOffer)> done;
    };

    std::string server = "https://wrenfold.app";
    std::optional<std::string> lastMethod;
    std::vector<Call> calls;
    std::vector<Lookup> lookups;

    std::string defaultServerUrl() override { return server; }
    std::optional<std::string> lastSignInMethod() override { return lastMethod; }
    void fetchAuthProviders(const std::string& serverText, std::function<void(ui::ProviderOffer)> done) override {
        lookups.push_back({serverText, std::move(done)});
    }
    void signInWithPassword(const std::string& serverText, const std::string& email, const std::string& password,
                            ui::FlowDone done) override {
        calls.push_back({"password", {serverText, email, password}, std::move(done)});
    }
    void verifySecondFactor(const ui::SecondFactorChallenge& challenge, const std::string& code, bool backup,
                            ui::FlowDone done) override {
        calls.push_back({"code", {challenge.twoFactorToken, code, backup ? "backup" : "app"}, std::move(done)});
    }
    void signInWithBrowser(const std::string& serverText, const std::string& provider, ui::FlowDone done) override {
        calls.push_back({"browser", {serverText, provider}, std::move(done)});
    }
    // As the real flows do: the waiting browser call answers a failure at once.
    void cancelBrowserSignIn() override {
        ++cancels;
        for (auto& call : calls)
            if (call.kind == "browser" && call.done)
                std::exchange(call.done, nullptr)(ui::FlowFailure{"Sign-in cancelled."});
    }
    int cancels = 0;

    // Answers the oldest open call.
    void answer(ui::FlowOutcome outcome) {
        for (auto& call : calls)
            if (call.done) {
                auto done = std::move(call.done);
                call.done = nullptr;
                done(std::move(outcome));
                return;
            }
    }
};

} // namespace wrenfold::uitest
