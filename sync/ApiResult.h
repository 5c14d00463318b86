#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <variant>

namespace wrenfold {

// The service answered with a status outside 200 to 299.
struct ApiError {
    int status = 0;
    nlohmann::json problem; // the body as JSON; null when empty or not JSON
    std::string message;    // the problem's detail, else its title, else "HTTP {status}"
};

// No HTTP answer at all: no connection, name lookup failure, reset, silence too long.
struct NetworkError {
    std::string message;
};

// The caller cancelled the request.
struct RequestCancelled {};

// A refusal's status arrived, then reading its body failed. (After a 2xx the request
// succeeded: it reads as a success whose body is unreadable.)
struct BodyReadError {
    std::string message;
    int status = 0; // 0 when the status is not known
};

// The outcome of one request: exactly one of the parsed body (null for an empty or non-JSON
// body) or one of the four failures.
class [[nodiscard]] ApiResult {
public:
    using Value = std::variant<nlohmann::json, ApiError, NetworkError, RequestCancelled, BodyReadError>;

    // Implicit from each alternative, so a result reads as what it is.
    ApiResult(nlohmann::json body) : value_(std::move(body)) {}
    ApiResult(ApiError error) : value_(std::move(error)) {}
    ApiResult(NetworkError error) : value_(std::move(error)) {}
    ApiResult(RequestCancelled cancelled) : value_(cancelled) {}
    ApiResult(BodyReadError error) : value_(std::move(error)) {}

    // A success whose body is neither empty nor JSON (or not UTF-8, or broke off): it reads as
    // null, yet something the caller may have needed was lost.
    static ApiResult unreadableBody() {
        ApiResult result{nlohmann::json()};
        result.bodyUnreadable_ = true;
        return result;
    }

    [[nodiscard]] bool ok() const { return std::holds_alternative<nlohmann::json>(value_); }
    [[nodiscard]] bool bodyUnreadable() const { return bodyUnreadable_; }
    // The parsed body; null unless ok().
    [[nodiscard]] const nlohmann::json& body() const;
    [[nodiscard]] const ApiError* apiError() const { return std::get_if<ApiError>(&value_); }
    [[nodiscard]] const NetworkError* networkError() const { return std::get_if<NetworkError>(&value_); }
    [[nodiscard]] const BodyReadError* bodyReadError() const { return std::get_if<BodyReadError>(&value_); }
    [[nodiscard]] bool cancelled() const { return std::holds_alternative<RequestCancelled>(value_); }
    // The HTTP status of an ApiError, else 0.
    [[nodiscard]] int status() const { return apiError() ? apiError()->status : 0; }
    // The text to show for a failure; empty when ok() or cancelled().
    [[nodiscard]] std::string message() const;

    [[nodiscard]] const Value& value() const { return value_; }

private:
    Value value_;
    bool bodyUnreadable_ = false;
};

// The message rule for a failed answer: detail, else title, else "HTTP {status}".
[[nodiscard]] std::string problemMessage(int status, const nlohmann::json& problem);

} // namespace wrenfold
