#pragma once

#include "devserver/HttpAnswers.h"

#include <optional>
#include <string>

namespace wrenfold::devserver {

class Database;

// The signed-in user behind a bearer token, in the workspace that is current for them.
struct Principal {
    std::string userId;
    std::string workspaceId;
    std::string role;
    std::string timezone;
    std::string session; // the hash of the bearer token: one signed-in device
};

// Issues a new bearer token; only its SHA-256 is kept.
[[nodiscard]] std::string issueToken(Database& db, const std::string& userId);
// Revokes one token; answers whether it was live.
bool revokeToken(Database& db, const std::string& token);
// Revokes every token of a user; answers how many were live.
int revokeUserTokens(Database& db, const std::string& userId);

// The principal of the request's bearer token, or nothing after sending a 401 problem.
[[nodiscard]] std::optional<Principal> authenticate(Database& db, const httplib::Request& req, httplib::Response& res);

// A signed-in request with its JSON object body.
struct AuthorizedJson {
    Principal who;
    Json body;
};
// The principal and body; on failure the 401 or the body's problem answer is already sent.
[[nodiscard]] std::optional<AuthorizedJson> authenticateJson(Database& db, const httplib::Request& req,
                                                             httplib::Response& res);

// The bearer token of a request's authorization header, or empty.
[[nodiscard]] std::string bearerToken(const httplib::Request& req);

// The user's public record as sign-in answers carry it.
[[nodiscard]] Json userJson(Database& db, const std::string& userId);

} // namespace wrenfold::devserver
