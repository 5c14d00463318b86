#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace wrenfold::devserver {

using Json = nlohmann::json;

// Largest JSON body any endpoint accepts; receipts travel as multipart under their own limit.
inline constexpr std::size_t kMaxJsonBody = std::size_t{1024} * 1024;

[[nodiscard]] std::int64_t nowMs();

void sendJson(httplib::Response& res, int status, const Json& body);
// A JSON answer, or a problem (RFC 9457) for statuses of 300 and above.
void sendAnswer(httplib::Response& res, int status, const Json& body);
[[nodiscard]] Json problemBody(int status, const std::string& title, const std::string& detail,
                               const Json& entry = nullptr);
// RFC 9457 problem details; `entry` carries the service's copy of an entry a command was refused for.
void sendProblem(httplib::Response& res, int status, const std::string& title, const std::string& detail,
                 const Json& entry = nullptr);
// The sign-in endpoints answer errors as `code` and `message`.
void sendAuthError(httplib::Response& res, int status, const std::string& code, const std::string& message);

// Whether the request says its body is JSON (`application/json`, parameters allowed).
[[nodiscard]] bool isJsonContent(const httplib::Request& req);

// The request's body as a JSON object; on failure (415, 413, 422 or 400) the problem answer is
// already sent.
[[nodiscard]] std::optional<Json> readJsonObject(const httplib::Request& req, httplib::Response& res);

// Members of a JSON object read with their type checked.
[[nodiscard]] const Json* member(const Json& object, const char* name);

} // namespace wrenfold::devserver
