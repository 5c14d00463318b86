#pragma once

#include "ports/KeyValueStorage.h"
#include "ports/ShellBridge.h"
#include "session/Session.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wrenfold {

inline constexpr const char* kServerKey = "wrenfold:menubar:server";
inline constexpr const char* kUserKey = "wrenfold:menubar:user";
inline constexpr const char* kLastMethodKey = "wrenfold:menubar:last-method";
// Where older installations kept the token in the clear; moved into the keychain when found.
inline constexpr const char* kLegacyTokenKey = "wrenfold:menubar:token";

// The session between launches: server, user and last method in the key-value storage, the
// token in the keychain through the shell's commands. Callbacks never run after destruction.
class SessionStorage {
public:
    // Either the stored session or the shell's error text.
    struct [[nodiscard]] StoreResult {
        std::optional<Session> session;
        std::string error;
    };

    SessionStorage(KeyValueStorage& storage, ShellBridge& bridge, std::string defaultServerUrl);
    SessionStorage(const SessionStorage&) = delete;
    SessionStorage& operator=(const SessionStorage&) = delete;

    // The stored session, or nothing when the server, the user id or the token is missing.
    void readStoredSession(std::function<void(std::optional<Session>)> done);
    // Writes server, user and token; answers the session once the keychain has it.
    void storeSession(const std::string& server, const std::string& token, const std::string& userId,
                      std::function<void(StoreResult)> done);
    // Removes the token only (the service answered 401); server, user and method stay.
    void expireStoredSession(std::function<void()> done);
    // Removes the token from the keychain and from the legacy key.
    void removeToken(std::function<void()> done);

    // The stored server, else the configured default.
    [[nodiscard]] std::string defaultServerUrl();
    [[nodiscard]] std::optional<std::string> lastSignInMethod();
    void setLastSignInMethod(const std::string& method);

private:
    void readToken(std::function<void(std::optional<std::string>)> done);

    KeyValueStorage& storage_;
    ShellBridge& bridge_;
    std::string defaultServerUrl_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace wrenfold
