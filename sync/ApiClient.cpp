/*
 * Sends JSON or form requests and turns each ending into one ApiResult. request and requestForm
 * build the headers and pass on to send, which creates a State held by the returned ApiRequest
 * and, weakly, by the Http handlers. The handlers collect status and body there and end in
 * State::finish, which lets only the first outcome through. Dropping the handle silences the
 * request, while cancel answers with RequestCancelled. Heads that carry a server time also feed
 * the client's ServerClock.
 */
#include "sync/ApiClient.h"

#include "sync/TimeZone.h"

#include "core/OutsideJson.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <utility>

namespace wrenfold {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    // strncasecmp looks at no more than the given length, so the sizes must match first. Empty
    // names are settled without it, since an empty view's data may be null.
    return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

// Gives null both for a body that is null on purpose and for one that cannot be parsed; onEnd
// tells them apart with meansNull.
nlohmann::json parseBody(const std::string& text) {
    if (text.empty()) return nullptr;
    auto parsed = parseOutsideJson(text);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

// Empty, or the JSON literal null: a body that is null on purpose.
bool meansNull(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return true;
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1) == "null";
}

} // namespace

struct ApiRequest::State {
    ApiCallback done;
    std::unique_ptr<HttpCall> call;
    std::weak_ptr<ServerClock> clock;
    // Used unguarded in onHead, so the scheduler must outlive a request under way. The clock above
    // is held weakly, and its sample is skipped once it has gone.
    const Scheduler* local = nullptr;
    std::int64_t sentAt = 0;
    int status = 0;
    bool headArrived = false;
    bool finished = false;
    std::string body;

    void finish(ApiResult result) {
        if (finished) return;
        finished = true;
        // The callback may drop the handle and with it this state; nothing here is touched after.
        auto callback = std::exchange(done, nullptr);
        if (callback) callback(std::move(result));
    }
};

ApiRequest& ApiRequest::operator=(ApiRequest&& other) noexcept {
    if (this != &other) {
        abandon();
        state_ = std::move(other.state_);
    }
    return *this;
}

ApiRequest::~ApiRequest() { abandon(); }

// Clears `done` before cancelling, so whatever the transport reports meanwhile reaches no one. The
// local pointer keeps the state alive until the cancel has returned.
void ApiRequest::abandon() {
    if (!state_) return;
    auto state = std::exchange(state_, nullptr);
    state->done = nullptr;
    state->finished = true;
    if (state->call) state->call->cancel();
}

void ApiRequest::cancel() {
    if (!state_ || state_->finished) return;
    // The callback may destroy this ApiRequest; the copy keeps the state alive until finish
    // returns.
    auto keep = state_;
    if (keep->call) keep->call->cancel();
    keep->finish(RequestCancelled{});
}

bool ApiRequest::active() const { return state_ && !state_->finished; }

// Leaves one header of that name, in whatever letter case it was written: with `Accept: a` and
// `accept: b`, setting `ACCEPT` to c turns the first into `Accept: c` and erases the second.
void setHeader(HttpHeaders& headers, std::string_view name, std::string value) {
    bool replaced = false;
    for (auto it = headers.begin(); it != headers.end();) {
        if (!sameName(it->first, name)) {
            ++it;
        } else if (!replaced) {
            // Moved from once: `replaced` keeps both this and the append below from reading it again.
            it->second = std::move(value); // NOLINT(bugprone-use-after-move)
            replaced = true;
            ++it;
        } else {
            it = headers.erase(it);
        }
    }
    if (!replaced) headers.emplace_back(std::string(name), std::move(value));
}

std::optional<double> serverTimeOf(const HttpResponseHead& head) {
    auto text = head.header("server-time");
    if (!text) return std::nullopt;
    const char* begin = text->c_str();
    while (std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    if (*begin == '\0') return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    // The whole text must be one finite number other than 0: `1700.5` with spaces around it gives
    // 1700.5, while `1700 ms` and `inf` give nothing.
    if (*end != '\0' || !std::isfinite(value) || value == 0) return std::nullopt;
    return value;
}

ApiClient::ApiClient(Http& http, const Scheduler& localClock, ApiConfig config)
    : http_(http),
      local_(localClock),
      config_(std::move(config)),
      clock_(std::make_shared<ServerClock>(localClock)) {}

HttpHeaders ApiClient::headers(const HttpHeaders& extra) const {
    HttpHeaders result{{"x-timezone", config_.timeZone ? config_.timeZone() : detectTimeZone()}};
    // The order decides who wins: `extra` may replace the time zone, and the token replaces an
    // authorization header given in `extra`. Without a token that header stays.
    for (const auto& [name, value] : extra) setHeader(result, name, value);
    if (config_.getToken) {
        auto token = config_.getToken();
        if (token && !token->empty()) setHeader(result, "authorization", "Bearer " + *token);
    }
    return result;
}

ApiRequest ApiClient::request(std::string_view method, std::string_view path, std::optional<nlohmann::json> body,
                              ApiCallback done) {
    HttpRequest request{std::string(method), url(path), headers(), std::nullopt};
    // An optional that holds JSON null is still a body and is sent as `null`; only nullopt sends
    // none.
    if (body) {
        setHeader(request.headers, "content-type", "application/json");
        // Invalid UTF-8 in a string becomes U+FFFD rather than an exception.
        request.body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return send(std::move(request), std::move(done));
}

ApiRequest ApiClient::requestForm(std::string_view method, std::string_view path, HttpForm form, ApiCallback done) {
    HttpRequest request{std::string(method), url(path), headers(), std::nullopt};
    request.form = std::move(form);
    return send(std::move(request), std::move(done));
}

ApiRequest ApiClient::send(HttpRequest request, ApiCallback done) {
    auto state = std::make_shared<ApiRequest::State>();
    state->done = std::move(done);
    state->clock = clock_;
    state->local = &local_;
    // Read before the request is sent; with receivedAt it brackets the round trip for the clock's
    // sample.
    state->sentAt = local_.nowMs();

    // The state owns the call, so handlers that owned the state in turn could keep both alive for
    // good.
    std::weak_ptr<ApiRequest::State> weak = state;
    HttpHandlers handlers;
    handlers.onHead = [weak](const HttpResponseHead& head) {
        auto self = weak.lock();
        if (!self || self->finished) return;
        self->headArrived = true;
        self->status = head.status;
        const auto receivedAt = self->local->nowMs();
        if (auto serverTime = serverTimeOf(head)) {
            if (auto clock = self->clock.lock())
                clock->addSample(static_cast<double>(self->sentAt), static_cast<double>(receivedAt), *serverTime);
        }
    };
    handlers.onData = [weak](std::string_view piece) {
        auto self = weak.lock();
        if (self && !self->finished) self->body.append(piece);
    };
    handlers.onEnd = [weak] {
        auto self = weak.lock();
        if (!self || self->finished) return;
        // Taken out, not cleared: a cleared string keeps its capacity, and a request's state may
        // outlive its answer (a day's entries came to half a megabyte, held while hidden).
        const std::string body = std::exchange(self->body, {});
        auto parsed = parseBody(body);
        // True when parseBody gave null although the text says something else, such as an HTML
        // page.
        const bool unreadable = parsed.is_null() && !meansNull(body);
        // Tested before `unreadable`, so a 502 with an HTML page is still an ApiError with its
        // status and a null body. The message is built before `parsed` is moved away.
        if (!isSuccess(self->status)) {
            auto message = problemMessage(self->status, parsed);
            self->finish(ApiError{self->status, std::move(parsed), std::move(message)});
        } else if (unreadable) {
            self->finish(ApiResult::unreadableBody());
        } else {
            self->finish(std::move(parsed));
        }
    };
    handlers.onFailure = [weak](const HttpFailure& failure) {
        auto self = weak.lock();
        if (!self || self->finished) return;
        if (self->headArrived && isSuccess(self->status)) {
            // The service has done what was asked; only its account of it was lost. Sending the
            // request again would do it twice.
            self->finish(ApiResult::unreadableBody());
        } else if (self->headArrived || failure.kind == HttpFailure::Kind::BodyRead) {
            // Status 0 marks a body that failed before a head had arrived.
            self->finish(BodyReadError{failure.message, self->headArrived ? self->status : 0});
        } else {
            self->finish(NetworkError{failure.message});
        }
    };
    state->call = http_.send(std::move(request), std::move(handlers));
    return ApiRequest(std::move(state));
}

} // namespace wrenfold
