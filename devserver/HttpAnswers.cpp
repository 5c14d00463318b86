#include "devserver/HttpAnswers.h"

#include "core/OutsideJson.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <string_view>
#include <vector>

namespace wrenfold::devserver {

namespace {

// Walks a document already known to be valid JSON, looking for an object that names one member
// twice: readers disagree on which of the two counts, so such a body means different things to
// different parties.
class DuplicateKeyFinder final : public nlohmann::json_sax<Json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        objects_.emplace_back();
        return true;
    }
    bool key(string_t& name) override {
        if (!objects_.back().insert(name).second) {
            found_ = true;
            return false; // nothing more to learn
        }
        return true;
    }
    bool end_object() override {
        objects_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    [[nodiscard]] bool found() const { return found_; }

private:
    std::vector<std::set<std::string>> objects_;
    bool found_ = false;
};

bool hasDuplicateKeys(std::string_view text) {
    DuplicateKeyFinder finder;
    Json::sax_parse(text, &finder, nlohmann::detail::input_format_t::json, false);
    return finder.found();
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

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
    // JSON text sent over a network carries no byte-order mark (RFC 8259).
    if (std::string_view(req.body).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        sendProblem(res, 400, "Malformed JSON", "The request body starts with a byte-order mark.");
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
    if (hasDuplicateKeys(req.body)) {
        sendProblem(res, 400, "Malformed JSON", "The request body names a member twice.");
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
