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
// Set from the start of a token delete until the keychain confirms it; at the next start it is
// tried again and nothing is restored.
inline constexpr const char* kTokenDeletePendingKey = "wrenfold:menubar:token-delete-pending";
// Shown when the keychain will not hand over the stored session's token and the shell gave
// no reason of its own.
inline constexpr const char* kKeychainRefusedMessage = "The keychain refused access to your session.";
// Shown when the stored session went with a damaged local data file.
inline constexpr const char* kSessionLostToDamageMessage =
    "Your local data was damaged, so you were signed out. Sign in again.";

// The session between launches: server, user and last method in the key-value storage, the
// token in the keychain through the shell's commands. Callbacks never run after destruction.
class SessionStorage {
public:
    // Either the stored session or the shell's error text.
    struct [[nodiscard]] StoreResult {
        std::optional<Session> session;
        std::string error;
    };

    // The stored session, or why the keychain would not give its token; a failed read
    // removes nothing, so the next launch can try again.
    struct [[nodiscard]] ReadResult {
        std::optional<Session> session;
        std::string error;
    };

    SessionStorage(KeyValueStorage& storage, ShellBridge& bridge, std::string defaultServerUrl);
    SessionStorage(const SessionStorage&) = delete;
    SessionStorage& operator=(const SessionStorage&) = delete;

    // The stored session, or nothing when the server, the user id or the token is missing.
    // A token delete that failed earlier is tried again first, and nothing is restored then.
    void readStoredSession(std::function<void(ReadResult)> done);
    // Writes the token, then server and user once the keychain has it; answers the session.
    void storeSession(const std::string& server, const std::string& token, const std::string& userId,
                      std::function<void(StoreResult)> done);
    // Ends the stored session (the service answered 401); server and method stay.
    void expireStoredSession(std::function<void()> done);
    // Ends the stored session: the token is removed from the keychain and from the legacy key;
    // server, user and method stay. A mark written before the delete keeps a token that the
    // keychain did not give up from being restored, and the delete is tried again at the next
    // start.
    void removeToken(std::function<void()> done);

    // The stored server, else the configured default.
    [[nodiscard]] std::string defaultServerUrl();
    [[nodiscard]] std::optional<std::string> lastSignInMethod();
    void setLastSignInMethod(const std::string& method);

private:
    // The token, or the keychain's refusal.
    struct TokenRead {
        std::optional<std::string> token;
        bool refused = false;
        std::string error; // the shell's reason for a refusal, in the program's words
    };
    void readToken(std::function<void(TokenRead)> done);
    void retryPendingDelete(std::function<void()> done);

    KeyValueStorage& storage_;
    ShellBridge& bridge_;
    std::string defaultServerUrl_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace wrenfold
