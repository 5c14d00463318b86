/*
 * Turns a sent request into a shared Exchange that a test then answers through head, data and end,
 * or through fail. The list of exchanges and the FakeCall handed to the caller both own it, so a
 * test can still inspect an exchange whose caller has dropped the handle. Flags for cancelled,
 * finished and head sent guard the order of steps. A depth counter tracks handlers still on the
 * stack, so that the handlers and what they captured are released once the exchange is over and
 * none of them is running.
 */
#include "tests/support/FakeHttp.h"

#include <stdexcept>
#include <utility>

namespace wrenfold::test {

namespace {

// Dropping the handle counts as cancelling. After the end or a failure this changes nothing,
// because cancelByCaller returns early for an exchange that is no longer active.
class FakeCall final : public HttpCall {
public:
    explicit FakeCall(std::shared_ptr<FakeHttp::Exchange> exchange) : exchange_(std::move(exchange)) {}
    ~FakeCall() override { cancel(); }
    void cancel() override { exchange_->cancelByCaller(); }

private:
    std::shared_ptr<FakeHttp::Exchange> exchange_;
};

} // namespace

FakeHttp::Exchange::Exchange(HttpRequest request, HttpHandlers handlers)
    : request_(std::move(request)),
      handlers_(std::move(handlers)) {}

std::optional<std::string> FakeHttp::Exchange::header(std::string_view name) const {
    // Borrows the lookup of HttpResponseHead, so request headers match by the same rules as
    // response headers; the status 0 is a filler.
    return HttpResponseHead{0, request_.headers}.header(name);
}

nlohmann::json FakeHttp::Exchange::jsonBody() const {
    if (!request_.body) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(*request_.body, nullptr, false);
}

// Deliveries can nest: when an onHead handler calls data, depth_ reaches 2, and the handlers can
// go only after the outer call has brought it back to 0.
template <typename F> void FakeHttp::Exchange::deliver(F&& call) {
    ++depth_;
    call();
    --depth_;
    releaseHandlersWhenIdle();
}

void FakeHttp::Exchange::releaseHandlersWhenIdle() {
    // Handlers may be running further up the stack; destroy them only once none is.
    if (depth_ == 0 && !active()) handlers_ = {};
}

FakeHttp::Exchange& FakeHttp::Exchange::head(int status, HttpHeaders headers) {
    if (cancelled_) return *this;
    if (finished_ || headSent_) throw std::logic_error("FakeHttp: head after head or end");
    headSent_ = true;
    HttpResponseHead responseHead{status, std::move(headers)};
    if (handlers_.onHead) deliver([&] { handlers_.onHead(responseHead); });
    return *this;
}

FakeHttp::Exchange& FakeHttp::Exchange::data(std::string_view piece) {
    if (cancelled_) return *this;
    if (finished_ || !headSent_) throw std::logic_error("FakeHttp: data before head or after end");
    if (handlers_.onData) deliver([&] { handlers_.onData(piece); });
    return *this;
}

void FakeHttp::Exchange::end() {
    if (cancelled_) return;
    if (finished_ || !headSent_) throw std::logic_error("FakeHttp: end before head or twice");
    // Set before onEnd runs, so that a handle dropped inside the handler finds the exchange
    // inactive and is not recorded as a cancel.
    finished_ = true;
    if (handlers_.onEnd) deliver([&] { handlers_.onEnd(); });
    // Needed when no onEnd was given: deliver did not run then, and the other handlers would stay
    // alive.
    releaseHandlersWhenIdle();
}

void FakeHttp::Exchange::fail(std::string message, HttpFailure::Kind kind) {
    if (cancelled_) return;
    if (finished_) throw std::logic_error("FakeHttp: failure after the end");
    if (kind == HttpFailure::Kind::BodyRead && !headSent_) throw std::logic_error("FakeHttp: body failure before head");
    finished_ = true;
    HttpFailure failure{kind, std::move(message)};
    if (handlers_.onFailure) deliver([&] { handlers_.onFailure(failure); });
    releaseHandlersWhenIdle();
}

void FakeHttp::Exchange::reply(int status, std::string_view body, HttpHeaders headers) {
    // If a handler cancels during one of these steps, the remaining ones do nothing instead of
    // throwing.
    head(status, std::move(headers));
    if (!body.empty()) data(body);
    end();
}

void FakeHttp::Exchange::replyJson(int status, const nlohmann::json& body, HttpHeaders headers) {
    headers.emplace_back("content-type", "application/json");
    reply(status, body.dump(), std::move(headers));
}

void FakeHttp::Exchange::cancelByCaller() {
    if (!active()) return;
    cancelled_ = true;
    releaseHandlersWhenIdle();
}

std::unique_ptr<HttpCall> FakeHttp::send(HttpRequest request, HttpHandlers handlers) {
    auto exchange = std::make_shared<Exchange>(std::move(request), std::move(handlers));
    // Comes before the hook, so that at(), last() and pending() already show this request while
    // the hook runs.
    exchanges_.push_back(exchange);
    auto call = std::make_unique<FakeCall>(exchange);
    if (onSend_) onSend_(*exchange);
    return call;
}

FakeHttp::Exchange& FakeHttp::at(std::size_t index) {
    if (index >= exchanges_.size()) throw std::out_of_range("FakeHttp: no such request");
    return *exchanges_[index];
}

FakeHttp::Exchange& FakeHttp::last() {
    if (exchanges_.empty()) throw std::out_of_range("FakeHttp: no request yet");
    return *exchanges_.back();
}

std::vector<FakeHttp::Exchange*> FakeHttp::pending() {
    std::vector<Exchange*> result;
    // The pointers stay valid while this FakeHttp lives, since exchanges_ is only appended to and
    // shares ownership of each Exchange.
    for (auto& exchange : exchanges_)
        if (exchange->active()) result.push_back(exchange.get());
    return result;
}

FakeHttp::Exchange* FakeHttp::findPending(std::string_view method, std::string_view urlPart) {
    for (auto& exchange : exchanges_)
        if (exchange->active() && exchange->method() == method && exchange->url().find(urlPart) != std::string::npos)
            return exchange.get();
    return nullptr;
}

} // namespace wrenfold::test
