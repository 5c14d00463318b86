#include "devserver/HttpAnswers.h"

#include "core/OutsideJson.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace wrenfold::devserver {

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

Json problemBody(int status, const std::string& title, const std::string& detail, const Json& entry) {
    Json body = {{"type", "about:blank"}, {"title", title}, {"status", status}};
    if (!detail.empty()) {
        body["detail"] = detail;
    }
    if (!entry.is_null()) {
        body["entry"] = entry;
    }
    return body;
}

void sendAnswer(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                    status < 300 ? "application/json" : "application/problem+json");
}

void sendProblem(httplib::Response& res, int status, const std::string& title, const std::string& detail,
                 const Json& entry) {
    sendAnswer(res, status, problemBody(status, title, detail, entry));
}

void sendAuthError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    sendJson(res, status, {{"code", code}, {"message", message}});
}

bool isJsonContent(const httplib::Request& req) {
    std::string type = req.get_header_value("Content-Type");
    type = type.substr(0, type.find(';'));
    const auto end = type.find_last_not_of(" \t");
    type.erase(end == std::string::npos ? 0 : end + 1);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type == "application/json";
}

std::optional<Json> readJsonObject(const httplib::Request& req, httplib::Response& res) {
    if (!isJsonContent(req)) {
        sendProblem(res, 415, "Unsupported media type", "Send the request body as application/json.");
        return std::nullopt;
    }
    if (req.body.size() > kMaxJsonBody) {
        sendProblem(res, 413, "Payload too large", "The request body is larger than 1 MB.");
        return std::nullopt;
    }
    OutsideJson read = readOutsideJson(req.body);
    if (read.refusal == JsonRefusal::TooDeep) {
        sendProblem(res, 422, "Invalid request", "The request body nests deeper than 64 levels.");
        return std::nullopt;
    }
    Json body = std::move(read.value);
    if (body.is_discarded()) {
        sendProblem(res, 400, "Malformed JSON", "The request body is not valid JSON.");
        return std::nullopt;
    }
    if (!body.is_object()) {
        sendProblem(res, 400, "Malformed request", "The request body must be a JSON object.");
        return std::nullopt;
    }
    return body;
}

const Json* member(const Json& object, const char* name) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

} // namespace wrenfold::devserver
