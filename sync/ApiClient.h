#pragma once

#include "ports/Http.h"
#include "ports/Scheduler.h"
#include "sync/ApiResult.h"
#include "sync/ServerClock.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfold {

struct ApiConfig {
    // Scheme and host without a trailing slash; paths are appended unchanged.
    std::string baseUrl;
    // The session's bearer token, asked afresh for every request; nothing or "" sends none.
    std::function<std::optional<std::string>()> getToken;
    // The machine's time zone for `x-timezone`; detectTimeZone() when empty.
    std::function<std::string()> timeZone;
};

// A request under way. cancel() ends it with a RequestCancelled result (unless it has already
// completed); destroying the handle ends it silently, without calling back.
class [[nodiscard]] ApiRequest {
public:
    struct State;
    ApiRequest() = default;
    explicit ApiRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ApiRequest(ApiRequest&&) noexcept = default;
    ApiRequest& operator=(ApiRequest&& other) noexcept;
    ApiRequest(const ApiRequest&) = delete;
    ApiRequest& operator=(const ApiRequest&) = delete;
    ~ApiRequest();

    void cancel();
    // Still waiting for its result.
    [[nodiscard]] bool active() const;

private:
    void abandon();
    std::shared_ptr<State> state_;
};

using ApiCallback = std::function<void(ApiResult)>;

// The one way to the service's API: URLs, headers, JSON bodies, error classification and the
// server clock. Never retries; callers decide. Results arrive on the event thread. Requests
// may outlive the client: their results still arrive, only without clock samples.
class ApiClient {
public:
    ApiClient(Http& http, const Scheduler& localClock, ApiConfig config);

    // x-timezone, then the extras (which may replace it), then the bearer token when there is one.
    [[nodiscard]] HttpHeaders headers(const HttpHeaders& extra = {}) const;
    [[nodiscard]] std::string url(std::string_view path) const { return config_.baseUrl + std::string(path); }

    ApiRequest request(std::string_view method, std::string_view path, std::optional<nlohmann::json> body,
                       ApiCallback done);
    // A multipart/form-data body; its content type comes with it, never "application/json".
    ApiRequest requestForm(std::string_view method, std::string_view path, HttpForm form, ApiCallback done);
    ApiRequest get(std::string_view path, ApiCallback done) {
        return request("GET", path, std::nullopt, std::move(done));
    }
    ApiRequest post(std::string_view path, nlohmann::json body, ApiCallback done) {
        return request("POST", path, std::move(body), std::move(done));
    }

    [[nodiscard]] ServerClock& clock() { return *clock_; }
    [[nodiscard]] const ServerClock& clock() const { return *clock_; }
    [[nodiscard]] Http& http() { return http_; }
    [[nodiscard]] const Scheduler& localClock() const { return local_; }
    [[nodiscard]] const std::string& baseUrl() const { return config_.baseUrl; }

private:
    ApiRequest send(HttpRequest request, ApiCallback done);

    Http& http_;
    const Scheduler& local_;
    ApiConfig config_;
    std::shared_ptr<ServerClock> clock_;
};

// Sets `name` to `value`, replacing an existing header of that name (case-insensitive).
void setHeader(HttpHeaders& headers, std::string_view name, std::string value);
// The `server-time` header as epoch milliseconds, when present, a number and not zero.
[[nodiscard]] std::optional<double> serverTimeOf(const HttpResponseHead& head);

} // namespace wrenfold
