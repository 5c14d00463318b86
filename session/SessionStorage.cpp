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
    : storage_(storage), bridge_(bridge), defaultServerUrl_(std::move(defaultServerUrl)) {}

void SessionStorage::readToken(std::function<void(std::optional<std::string>)> done) {
    auto legacy = nonEmpty(storage_.get(kLegacyTokenKey));
    if (legacy && !bridge_.insideShell()) return done(legacy);
    if (legacy) {
        // Honour a token kept in the clear by older installations, and move it into the keychain.
        // Only a confirmed write may remove the key, or the token would be lost.
        std::weak_ptr<bool> alive = alive_;
        bridge_.invoke("write_session_token", {{"token", *legacy}},
                       [this, alive, token = *legacy, done = std::move(done)](BridgeAnswer answer) {
                           if (alive.expired()) return;
                           if (answer.ok) (void)storage_.remove(kLegacyTokenKey);
                           done(token);
                       });
        return;
    }
    if (!bridge_.insideShell()) {
        done(std::nullopt);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    bridge_.invoke("read_session_token", nlohmann::json::object(), [alive, done = std::move(done)](BridgeAnswer answer) {
        if (alive.expired()) return;
        // An unreadable keychain means nobody is signed in; the next sign-in reports its error.
        if (!answer.ok || !answer.value.is_string()) return done(std::nullopt);
        done(nonEmpty(answer.value.get<std::string>()));
    });
}

void SessionStorage::readStoredSession(std::function<void(std::optional<Session>)> done) {
    auto server = nonEmpty(storage_.get(kServerKey));
    auto user = nonEmpty(storage_.get(kUserKey));
    readToken([server, user, done = std::move(done)](std::optional<std::string> token) {
        if (!server || !user || !token) return done(std::nullopt);
        done(Session{*server, *token, *user});
    });
}

void SessionStorage::storeSession(const std::string& server, const std::string& token, const std::string& userId,
                                  std::function<void(StoreResult)> done) {
    // A failed write of these two costs only the next launch's stored session; the sign-in
    // itself stands.
    (void)storage_.set(kServerKey, server);
    (void)storage_.set(kUserKey, userId);
    if (!bridge_.insideShell()) return done({std::nullopt, kOutsideShell});
    std::weak_ptr<bool> alive = alive_;
    bridge_.invoke("write_session_token", {{"token", token}},
                   [this, alive, session = Session{server, token, userId}, done = std::move(done)](BridgeAnswer answer) {
                       if (alive.expired()) return;
                       if (!answer.ok) return done({std::nullopt, answer.error});
                       // An older token in the clear would otherwise win over this one at the next launch.
                       if (storage_.get(kLegacyTokenKey)) (void)storage_.remove(kLegacyTokenKey);
                       done({session, {}});
                   });
}

void SessionStorage::removeToken(std::function<void()> done) {
    (void)storage_.remove(kLegacyTokenKey);
    if (!bridge_.insideShell()) return done();
    std::weak_ptr<bool> alive = alive_;
    bridge_.invoke("delete_session_token", nlohmann::json::object(), [alive, done = std::move(done)](BridgeAnswer) {
        if (!alive.expired()) done();
    });
}

void SessionStorage::expireStoredSession(std::function<void()> done) { removeToken(std::move(done)); }

std::string SessionStorage::defaultServerUrl() {
    return nonEmpty(storage_.get(kServerKey)).value_or(defaultServerUrl_);
}

std::optional<std::string> SessionStorage::lastSignInMethod() { return nonEmpty(storage_.get(kLastMethodKey)); }

void SessionStorage::setLastSignInMethod(const std::string& method) { (void)storage_.set(kLastMethodKey, method); }

} // namespace wrenfold
