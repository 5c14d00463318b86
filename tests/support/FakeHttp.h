#pragma once

#include "ports/Http.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold::test {

// Scripted HTTP: records every request and lets the test answer it step by step. Answers are
// delivered synchronously from the test's call; nothing is delivered after the caller cancels.
class FakeHttp final : public Http {
public:
    class Exchange {
    public:
        explicit Exchange(HttpRequest request, HttpHandlers handlers);

        [[nodiscard]] const HttpRequest& request() const { return request_; }
        [[nodiscard]] const std::string& method() const { return request_.method; }
        [[nodiscard]] const std::string& url() const { return request_.url; }
        // The first request header with this name (case-insensitive).
        [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
        [[nodiscard]] bool hasHeader(std::string_view name) const { return header(name).has_value(); }
        // The request body parsed as JSON; discarded (is_discarded()) when absent or not JSON.
        [[nodiscard]] nlohmann::json jsonBody() const;

        // Cancelled by the caller (cancel() or dropping the handle) before it completed.
        [[nodiscard]] bool cancelled() const { return cancelled_; }
        // onEnd or onFailure was delivered.
        [[nodiscard]] bool finished() const { return finished_; }
        [[nodiscard]] bool active() const { return !cancelled_ && !finished_; }
        [[nodiscard]] bool headSent() const { return headSent_; }

        // The answer, step by step. Each step does nothing once the caller has cancelled.
        // Misordered steps (data before head, anything after the end) throw std::logic_error.
        Exchange& head(int status, HttpHeaders headers = {});
        Exchange& data(std::string_view piece);
        void end();
        // A failure without an answer (Network) or while reading the body (BodyRead, after head).
        void fail(std::string message = "Connection refused", HttpFailure::Kind kind = HttpFailure::Kind::Network);
        // head, then the body in one piece (none when empty), then the end.
        void reply(int status, std::string_view body = {}, HttpHeaders headers = {});
        // reply with the JSON text and content-type application/json.
        void replyJson(int status, const nlohmann::json& body, HttpHeaders headers = {});

        void cancelByCaller();

    private:
        template <typename F> void deliver(F&& call);
        void releaseHandlersWhenIdle();

        HttpRequest request_;
        HttpHandlers handlers_;
        bool cancelled_ = false;
        bool finished_ = false;
        bool headSent_ = false;
        int depth_ = 0;
    };

    std::unique_ptr<HttpCall> send(HttpRequest request, HttpHandlers handlers) override;

    // Every request so far, oldest first.
    [[nodiscard]] std::size_t count() const { return exchanges_.size(); }
    [[nodiscard]] Exchange& at(std::size_t index);
    [[nodiscard]] Exchange& last();
    // Requests neither finished nor cancelled, oldest first.
    [[nodiscard]] std::vector<Exchange*> pending();
    // The oldest pending request with this method whose URL contains `urlPart`, or null.
    [[nodiscard]] Exchange* findPending(std::string_view method, std::string_view urlPart);
    // Called for each new request once it is recorded. Answering from the hook delivers before
    // send() returns, which real HTTP never does; prefer answering later.
    void onSend(std::function<void(Exchange&)> hook) { onSend_ = std::move(hook); }

private:
    std::vector<std::shared_ptr<Exchange>> exchanges_;
    std::function<void(Exchange&)> onSend_;
};

} // namespace wrenfold::test
