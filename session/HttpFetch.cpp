/*
 * Gathers a response that arrives in pieces into one answer per request. `send` files a `Pending`
 * under a fresh id, the handlers fill it through a plain pointer, and `complete` moves it from
 * `pending_` to `finished_` before handing over the outcome. A `Pending` owns its call, so it must
 * outlast the handler that completes it.
 */
#include "session/HttpFetch.h"

namespace wrenfold {

struct HttpFetch::Pending {
    std::unique_ptr<HttpCall> call;
    HttpAnswer answer;
    bool headArrived = false;
    std::function<void(HttpOutcome)> done;
};

std::optional<std::string> HttpAnswer::header(std::string_view name) const {
    HttpResponseHead head{status, headers};
    return head.header(name);
}

HttpFetch::~HttpFetch() {
    for (auto& [id, pending] : pending_) {
        pending->done = nullptr;
        if (pending->call) pending->call->cancel();
    }
}

void HttpFetch::send(HttpRequest request, std::function<void(HttpOutcome)> done) {
    const std::uint64_t id = nextId_++;
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    pending_.emplace(id, pending);
    Pending* raw = pending.get();

    HttpHandlers handlers;
    handlers.onHead = [raw](const HttpResponseHead& head) {
        raw->headArrived = true;
        raw->answer.status = head.status;
        raw->answer.headers = head.headers;
    };
    handlers.onData = [raw](std::string_view chunk) { raw->answer.body.append(chunk); };
    handlers.onEnd = [this, id, raw] { complete(id, HttpOutcome{std::move(raw->answer), {}}); };
    handlers.onFailure = [this, id, raw](const HttpFailure& failure) {
        // With the status in hand, a broken body counts as an unreadable one.
        if (raw->headArrived) {
            // The status and headers stay: a 401 whose body breaks off is still reported as a 401,
            // with an empty body, not as a network failure.
            raw->answer.body.clear();
            complete(id, HttpOutcome{std::move(raw->answer), {}});
        } else {
            complete(id, HttpOutcome{std::nullopt, failure.message});
        }
    };
    // An answer delivered from within send() has already completed the request; the handle
    // then waits among the finished ones.
    pending->call = http_.send(std::move(request), std::move(handlers));
}

void HttpFetch::complete(std::uint64_t id, HttpOutcome outcome) {
    auto found = pending_.find(id);
    // A second end or failure for the same request finds no entry and is dropped, so `done` runs
    // at most once.
    if (found == pending_.end()) return;
    auto pending = found->second;
    pending_.erase(found);
    // Lets go of the request that finished before; this one takes its place until the next
    // completion.
    finished_.clear();
    finished_.push_back(pending);
    if (auto done = std::exchange(pending->done, nullptr)) done(std::move(outcome));
}

} // namespace wrenfold
