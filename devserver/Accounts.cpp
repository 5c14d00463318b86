#include "devserver/Accounts.h"

#include "devserver/Crypto.h"
#include "devserver/Sqlite.h"
#include "devserver/VersionedCache.h"

#include <mutex>
#include <unordered_map>

namespace wrenfold::devserver {

std::string issueToken(Database& db, const std::string& userId) {
    std::string token = randomToken();
    auto lock = db.lock();
    Statement insert(db, "INSERT INTO tokens (token_hash, user_id, created_at) VALUES (?, ?, ?)");
    insert.bind(1, sha256Hex(token)).bind(2, userId).bind(3, nowMs()).run();
    return token;
}

bool revokeToken(Database& db, const std::string& token) {
    auto lock = db.lock();
    Statement update(db, "UPDATE tokens SET revoked_at = ? WHERE token_hash = ? AND revoked_at IS NULL");
    update.bind(1, nowMs()).bind(2, sha256Hex(token)).run();
    return db.changes() > 0;
}

int revokeUserTokens(Database& db, const std::string& userId) {
    auto lock = db.lock();
    Statement update(db, "UPDATE tokens SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL");
    update.bind(1, nowMs()).bind(2, userId).run();
    return static_cast<int>(db.changes());
}

std::string bearerToken(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    static constexpr std::string_view kPrefix = "Bearer ";
    if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) {
        return {};
    }
    return header.substr(kPrefix.size());
}

namespace {

// Every request asks who its token belongs to; a principal read is kept for as long as nothing
// in the database was written since (a sign-out or a revoke is a write), so that requests do not
// queue on the database lock for it.
VersionedCache<Principal>& principals() {
    static VersionedCache<Principal> cache(4096);
    return cache;
}

std::optional<Principal> findPrincipal(Database& db, const std::string& token) {
    const std::string hash = sha256Hex(token);
    if (auto kept = principals().find(hash, db.dataVersion())) {
        return kept;
    }
    auto lock = db.lock();
    const Database::Version version = db.dataVersion();
    Statement find(db, "SELECT u.id, u.current_workspace_id, m.role, u.timezone, t.token_hash FROM tokens t "
                       "JOIN users u ON u.id = t.user_id "
                       "JOIN memberships m ON m.user_id = u.id AND m.workspace_id = u.current_workspace_id "
                       "WHERE t.token_hash = ? AND t.revoked_at IS NULL");
    find.bind(1, hash);
    if (!find.step()) {
        return std::nullopt;
    }
    Principal who{find.text(0), find.text(1), find.text(2), find.text(3), find.text(4)};
    principals().keep(hash, version, who);
    return who;
}

} // namespace

std::optional<Principal> authenticate(Database& db, const httplib::Request& req, httplib::Response& res) {
    const std::string token = bearerToken(req);
    if (!token.empty()) {
        if (auto who = findPrincipal(db, token)) {
            return who;
        }
    }
    sendProblem(res, 401, "Unauthorized", "Your session has ended. Sign in again.");
    return std::nullopt;
}

std::optional<AuthorizedJson> authenticateJson(Database& db, const httplib::Request& req, httplib::Response& res) {
    auto who = authenticate(db, req, res);
    if (!who) {
        return std::nullopt;
    }
    auto body = readJsonObject(req, res);
    if (!body) {
        return std::nullopt;
    }
    return AuthorizedJson{std::move(*who), std::move(*body)};
}

Json userJson(Database& db, const std::string& userId) {
    auto lock = db.lock();
    Statement find(db, "SELECT id, email, name, email_verified FROM users WHERE id = ?");
    find.bind(1, userId);
    if (!find.step()) {
        return nullptr;
    }
    return {{"id", find.text(0)}, {"email", find.text(1)}, {"name", find.text(2)}, {"emailVerified", find.boolean(3)}};
}

} // namespace wrenfold::devserver
