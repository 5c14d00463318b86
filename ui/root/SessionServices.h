#pragma once

#include "ui/root/WorkspaceHandle.h"
#include "ui/signin/SignInFlows.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wrenfold::ui {

// The stored session as read at launch, or why the keychain would not give it (the stored
// items stay, so a later launch may restore it).
struct StoredSession {
    std::optional<SignedInSession> session;
    std::string error;
};

// What the session gate needs from the stored session and the sync layer.
class SessionServices {
public:
    virtual ~SessionServices() = default;
    // Answers the stored session when server, token and user id are all present.
    virtual void readStoredSession(std::function<void(StoredSession)> done) = 0;
    // Removes the stored token only; server, user id and the store's local data stay.
    virtual void expireStoredSession() = 0;
    // Removes the stored token, then tells the service; `done` runs once both have finished,
    // whatever the service answered.
    virtual void signOut(const SignedInSession& session, std::function<void()> done) = 0;
    // A new store for the session: base URL = server, storage key = server "|" user id.
    [[nodiscard]] virtual std::unique_ptr<WorkspaceHandle> createWorkspace(const SignedInSession& session) = 0;
    [[nodiscard]] virtual SignInFlows& signInFlows() = 0;
};

} // namespace wrenfold::ui
