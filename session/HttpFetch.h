#pragma once

#include "ports/Http.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold {

// A whole HTTP answer.
struct HttpAnswer {
    int status = 0;
    HttpHeaders headers;
    std::string body;

    [[nodiscard]] bool ok() const { return status >= 200 && status <= 299; }
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// An answer, or why none arrived.
struct HttpOutcome {
    std::optional<HttpAnswer> answer;
    std::string failure; // the network failure's text when there is no answer
};

// Sends requests and hands back whole answers. Destroying it cancels what is under way;
// no callback runs after that.
class HttpFetch {
public:
    explicit HttpFetch(Http& http) : http_(http) {}
    ~HttpFetch();
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    void send(HttpRequest request, std::function<void(HttpOutcome)> done);

private:
    struct Pending;
    void complete(std::uint64_t id, HttpOutcome outcome);

    Http& http_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Pending>> pending_;
    // Calls that have completed; dropped later, never from inside their own callbacks.
    std::vector<std::shared_ptr<Pending>> finished_;
};

} // namespace wrenfold
