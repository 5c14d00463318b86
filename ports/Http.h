#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wrenfold {

// Header names are compared case-insensitively; implementations report them in lower case.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body: a plain field, or a file when `fileName` is set.
struct HttpFormPart {
    std::string name;
    std::string value; // the field's text, or the file's bytes
    std::optional<std::string> fileName;
    std::string contentType; // files only; empty sends application/octet-stream
    friend bool operator==(const HttpFormPart&, const HttpFormPart&) = default;
};

// A multipart/form-data body. The adapter writes it and its content type with boundary, so
// callers never assemble one by hand.
using HttpForm = std::vector<HttpFormPart>;

struct HttpRequest {
    std::string method;
    std::string url;
    HttpHeaders headers;
    std::optional<std::string> body; // bytes; absent for requests without a body
    std::optional<HttpForm> form{};  // used in place of `body` when set
};

struct HttpResponseHead {
    int status = 0;
    HttpHeaders headers;

    // The first header with this name (case-insensitive), if any.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct HttpFailure {
    enum class Kind {
        Network, // no answer, connection lost, or the connection stayed silent too long
        BodyRead // the status arrived, then reading the body failed
    };
    Kind kind = Kind::Network;
    std::string message;
};

// Callbacks of one exchange, always on the caller's (event) thread. The order is:
// onHead once, onData zero or more times, then exactly one of onEnd or onFailure;
// or onFailure alone when no answer arrived. None is called after cancel().
struct HttpHandlers {
    std::function<void(const HttpResponseHead&)> onHead;
    std::function<void(std::string_view chunk)> onData;
    std::function<void()> onEnd;
    std::function<void(const HttpFailure&)> onFailure;
};

// A request under way. Destroying the handle cancels the request.
class HttpCall {
public:
    virtual ~HttpCall() = default;
    virtual void cancel() = 0;
};

// Sends HTTP requests. Never sends or stores cookies, never uses an HTTP cache.
class Http {
public:
    virtual ~Http() = default;
    [[nodiscard]] virtual std::unique_ptr<HttpCall> send(HttpRequest request, HttpHandlers handlers) = 0;
};

// The first of these headers with this name (case-insensitive), if any.
[[nodiscard]] inline std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const auto& [key, value] : headers) {
        if (key.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i) same = lower(key[i]) == lower(name[i]);
        if (same) return value;
    }
    return std::nullopt;
}

inline std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
    return headerValue(headers, name);
}

} // namespace wrenfold
