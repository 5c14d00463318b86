#include "session/SessionStorage.h"

namespace wrenfold {

namespace {

std::optional<std::string> nonEmpty(std::optional<std::string> value) {
    if (value && value->empty()) return std::nullopt;
    return value;
}

constexpr const char* kOutsideShell = "Signing in needs the desktop app";

} // namespace

SessionStorage::SessionStorage(KeyValueStorage& storage, ShellBridge& bridge, std::string defaultServerUrl)
    : storage_(storage),
      bridge_(bridge),
      defaultServerUrl_(std::move(defaultServerUrl)) {}

void SessionStorage::readToken(std::function<void(TokenRead)> done) {
    auto legacy = nonEmpty(storage_.get(kLegacyTokenKey));
    if (legacy && !bridge_.insideShell()) return done({legacy, false, {}});
    if (legacy) {
        // Honour a token kept in the clear by older installations, and move it into the keychain.
        // Only a confirmed write may remove the key, or the token would be lost.
        std::weak_ptr<bool> alive = alive_;
        bridge_.invoke("write_session_token", {{"token", *legacy}},
                       [this, alive, token = *legacy, done = std::move(done)](const BridgeAnswer& answer) {
                           if (alive.expired()) return;
                           if (answer.ok) (void)storage_.remove(kLegacyTokenKey);
                           done({token, false, {}});
                       });
        return;
    }
    if (!bridge_.insideShell()) {
        done({});
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    bridge_.invoke("read_session_token", nlohmann::json::object(),
                   [alive, done = std::move(done)](const BridgeAnswer& answer) {
                       if (alive.expired()) return;
                       if (!answer.ok) return done({std::nullopt, true, answer.error});
                       if (!answer.value.is_string()) return done({});
                       done({nonEmpty(answer.value.get<std::string>()), false, {}});
                   });
}

void SessionStorage::retryPendingDelete(std::function<void()> done) {
    std::weak_ptr<bool> alive = alive_;
    bridge_.invoke("delete_session_token", nlohmann::json::object(),
                   [this, alive, done = std::move(done)](const BridgeAnswer& answer) {
                       if (alive.expired()) return;
                       if (answer.ok) (void)storage_.remove(kTokenDeletePendingKey);
                       done();
                   });
}

void SessionStorage::readStoredSession(std::function<void(ReadResult)> done) {
    if (storage_.get(kTokenDeletePendingKey).has_value() && bridge_.insideShell()) {
        // The user signed out while the keychain refused the delete: whatever token survived
        // belongs to that ended session.
        return retryPendingDelete([done = std::move(done)] { done({}); });
    }
    auto server = nonEmpty(storage_.get(kServerKey));
    auto user = nonEmpty(storage_.get(kUserKey));
    // A damaged data file taken over afresh may have lost the server or the user: say so, or the
    // sign-out would look like a fault of the program.
    const bool damaged = !storage_.damageReport().empty();
    readToken([server, user, damaged, done = std::move(done)](TokenRead read) {
        if (!server || !user) return done({std::nullopt, damaged ? kSessionLostToDamageMessage : std::string()});
        if (read.refused) return done({std::nullopt, read.error.empty() ? kKeychainRefusedMessage : read.error});
        if (!read.token) return done({});
        done({Session{*server, *read.token, *user}, {}});
    });
}

void SessionStorage::storeSession(const std::string& server, const std::string& token, const std::string& userId,
                                  std::function<void(StoreResult)> done) {
    if (!bridge_.insideShell()) return done({std::nullopt, kOutsideShell});
    std::weak_ptr<bool> alive = alive_;
    bridge_.invoke(
        "write_session_token", {{"token", token}},
        [this, alive, session = Session{server, token, userId}, done = std::move(done)](const BridgeAnswer& answer) {
            if (alive.expired()) return;
            if (!answer.ok) return done({std::nullopt, answer.error});
            // Only now: keys beside a token that never landed would restore a failed sign-in.
            // A failed write of these two costs only the next launch's stored session.
            (void)storage_.set(kServerKey, session.server);
            (void)storage_.set(kUserKey, session.userId);
            // The new token replaced whatever a refused delete left behind.
            if (storage_.get(kTokenDeletePendingKey).has_value()) (void)storage_.remove(kTokenDeletePendingKey);
            // An older token in the clear would otherwise win over this one at the next launch.
            if (storage_.get(kLegacyTokenKey)) (void)storage_.remove(kLegacyTokenKey);
            done({session, {}});
        });
}

void SessionStorage::removeToken(std::function<void()> done) {
    (void)storage_.remove(kLegacyTokenKey);
    if (!bridge_.insideShell()) return done();
    // The user id stays, like the server. The mark goes down before the delete, so that a token
    // the keychain keeps (it refused, or the program ended first) is never restored; only when
    // the mark cannot be written does the user id go instead, the one other way to that end.
    if (!storage_.set(kTokenDeletePendingKey, "1").ok) (void)storage_.remove(kUserKey);
    std::weak_ptr<bool> alive = alive_;
    bridge_.invoke("delete_session_token", nlohmann::json::object(),
                   [this, alive, done = std::move(done)](const BridgeAnswer& answer) {
                       if (alive.expired()) return;
                       if (answer.ok) (void)storage_.remove(kTokenDeletePendingKey);
                       done();
                   });
}

void SessionStorage::expireStoredSession(std::function<void()> done) { removeToken(std::move(done)); }

std::string SessionStorage::defaultServerUrl() {
    return nonEmpty(storage_.get(kServerKey)).value_or(defaultServerUrl_);
}

std::optional<std::string> SessionStorage::lastSignInMethod() { return nonEmpty(storage_.get(kLastMethodKey)); }

void SessionStorage::setLastSignInMethod(const std::string& method) { (void)storage_.set(kLastMethodKey, method); }

} // namespace wrenfold
