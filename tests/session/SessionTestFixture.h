#pragma once

#include "session/SessionStorage.h"
#include "session/SignInFlows.h"
#include "tests/support/FakeRuntime.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace wrenfold::test {

// Fakes of every port, the storage and the flows over them, and the keychain commands
// answered by an in-memory keychain.
class SessionTest : public ::testing::Test {
protected:
    // Commands named here are left for the test to answer by hand.
    explicit SessionTest(std::set<std::string> answeredByHand = {}) {
        auto respondTo = [&](const std::string& command, auto responder) {
            if (!answeredByHand.contains(command)) fakes.bridge.respondTo(command, responder);
        };
        respondTo("read_session_token", [this](const nlohmann::json&) {
            if (readError) return BridgeAnswer::failure(*readError);
            return keychain ? BridgeAnswer::success(*keychain) : BridgeAnswer::success(nullptr);
        });
        respondTo("write_session_token", [this](const nlohmann::json& args) {
            if (!keychainError.empty()) return BridgeAnswer::failure(keychainError);
            keychain = args.at("token").get<std::string>();
            return BridgeAnswer::success();
        });
        respondTo("delete_session_token", [this](const nlohmann::json&) {
            if (!deleteError.empty()) return BridgeAnswer::failure(deleteError);
            keychain.reset();
            return BridgeAnswer::success();
        });
    }

    // Runs a flow and keeps its outcome.
    template <typename Start> void run(Start start) {
        outcome.reset();
        start([this](SignInOutcome o) {
            ASSERT_FALSE(outcome.has_value()) << "a flow answers once";
            outcome = std::move(o);
        });
    }

    [[nodiscard]] std::string message() const { return outcome ? outcomeMessage(*outcome) : "(no outcome)"; }

    FakeRuntime fakes;
    Runtime runtime = fakes.runtime();
    std::optional<std::string> keychain;  // what the keychain holds
    std::string keychainError;            // when set, writes fail with it
    std::optional<std::string> readError; // when set, reads fail with it
    std::string deleteError;              // when set, deletes fail with it and the token stays
    SessionStorage storage{fakes.storage, fakes.bridge, "https://default.example"};
    SignInFlows flows{runtime, storage};
    std::optional<SignInOutcome> outcome;
};

} // namespace wrenfold::test
