/*
 * Keeps one streaming GET request open and turns its bytes into handler calls. HTTP callbacks lead
 * to onHead and onData; onData feeds the decoder, and handleData parses each message and reports
 * it. Ends, failures, refused statuses and unusable data all meet in connectionEnded, which arms
 * the timer that runs connect again unless the stream is closed. Since handlers may close or
 * destroy the stream, code that runs after one first checks the alive flag, and mid-message the
 * generation as well.
 */
#include "sync/ChangeStream.h"

#include "sync/Utf8.h"

#include "core/OutsideJson.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace wrenfold {

ChangeStream::ChangeStream(ApiClient& api, Scheduler& scheduler, SecureRandom& random, std::string clientId,
                           ChangeStreamHandlers handlers)
    : api_(api),
      scheduler_(scheduler),
      random_(random),
      clientId_(std::move(clientId)),
      handlers_(std::move(handlers)) {}

// The flag is cleared first, so a callback arriving during or after the cancel fails its guard and
// no handler runs.
ChangeStream::~ChangeStream() {
    *alive_ = false;
    closed_ = true;
    if (reconnectTimer_ != 0) scheduler_.cancel(reconnectTimer_);
    if (call_) call_->cancel();
}

// The exponent is clamped so the shift stays small: 1 gives 1000, 5 gives 16000, and 6 gives
// 32000, which the cap lowers to 30000.
std::int64_t ChangeStream::baseDelayMs(int attempts) {
    const int exponent = std::clamp(attempts, 0, 6);
    return std::min<std::int64_t>(kMaxDelayMs, std::int64_t{500} << exponent);
}

std::string ChangeStream::path(std::string_view clientId) {
    if (clientId.empty()) return "/api/v1/stream";
    return "/api/v1/stream?client=" + encodeUriComponent(clientId);
}

void ChangeStream::start() {
    if (closed_ || live_ || reconnectTimer_ != 0) return;
    connect();
}

void ChangeStream::close() {
    if (closed_) return;
    // Set before connectionEnded runs, which still calls onClose for an opened connection but then
    // sees the flag and arms no timer.
    closed_ = true;
    if (reconnectTimer_ != 0) {
        scheduler_.cancel(reconnectTimer_);
        reconnectTimer_ = 0;
    }
    if (live_) {
        if (call_) call_->cancel();
        connectionEnded();
    }
}

void ChangeStream::connect() {
    reconnectTimer_ = 0;
    if (closed_) return;
    const std::uint64_t generation = ++generation_;
    opened_ = false;
    live_ = true;
    decoder_.reset();
    connectionStart_ = scheduler_.nowMs();

    // Each callback checks that the stream still exists and that it belongs to this connection.
    std::weak_ptr<bool> alive = alive_;
    // The alive flag is tested before any member is read, because the stream may be gone. The
    // generation turns away late callbacks from an earlier connection, and live_ those from one
    // already ended.
    auto guard = [this, alive, generation] {
        auto token = alive.lock();
        return token && *token && generation == generation_ && live_;
    };
    HttpHandlers handlers;
    handlers.onHead = [this, guard](const HttpResponseHead& head) {
        if (guard()) onHead(head);
    };
    handlers.onData = [this, guard](std::string_view piece) {
        if (guard()) onData(piece);
    };
    handlers.onEnd = [this, guard] {
        if (guard()) connectionEnded();
    };
    // The failure's details are not used: a broken connection is retried just like one that ended
    // normally.
    handlers.onFailure = [this, guard](const HttpFailure&) {
        if (guard()) connectionEnded();
    };
    HttpRequest request{"GET", api_.url(path(clientId_)), api_.headers({{"accept", "text/event-stream"}}),
                        std::nullopt};
    call_ = api_.http().send(std::move(request), std::move(handlers));
}

void ChangeStream::onHead(const HttpResponseHead& head) {
    if (head.status < 200 || head.status > 299) fail();
}

void ChangeStream::onData(std::string_view piece) {
    if (handlers_.onActivity) {
        const std::uint64_t generation = generation_;
        auto token = alive_;
        handlers_.onActivity();
        if (!current(generation, token)) return;
    }
    decoder_.append(piece);
    // A false return may mean the stream was destroyed, so leave without touching the decoder or
    // any other member.
    while (auto data = decoder_.next()) {
        if (!handleData(*data)) return;
    }
    // Checked only after the loop has taken the complete messages, so a large piece holding many
    // small ones does not count as overflow.
    if (decoder_.overflowed()) fail();
}

bool ChangeStream::handleData(std::string_view data) {
    auto message = parseOutsideJson(data);
    if (message.is_discarded()) {
        fail();
        return false;
    }
    // Every message is an object with a type; anything else carries nothing to act on.
    if (!message.is_object()) return true;

    // Taken before any handler runs. The local token keeps the flag readable even if a handler
    // destroys the stream.
    const std::uint64_t generation = generation_;
    auto token = alive_;
    auto stillHere = [&] { return current(generation, token); };

    auto type = message.find("type");
    if (type != message.end() && *type == "hello") {
        auto serverTime = message.find("serverTime");
        // The connection's start stands for the sending time, so a hello arriving more than 2000
        // ms after it is dropped by addSample.
        if (serverTime != message.end() && serverTime->is_number())
            api_.clock().addSample(static_cast<double>(connectionStart_), static_cast<double>(scheduler_.nowMs()),
                                   serverTime->get<double>());
        if (!opened_) {
            opened_ = true;
            // Only a hello resets the backoff; a connection that is accepted but ends before one
            // still counts as a failed attempt.
            attempts_ = 0;
            if (handlers_.onOpen) handlers_.onOpen();
            if (!stillHere()) return false;
        }
    }
    if (handlers_.onEvent) handlers_.onEvent(message);
    return stillHere();
}

void ChangeStream::fail() {
    if (call_) call_->cancel();
    connectionEnded();
}

void ChangeStream::connectionEnded() {
    if (!live_) return;
    // Cleared before onClose, so a close() from inside that handler finds nothing live and cannot
    // report the end twice.
    live_ = false;
    decoder_.reset();
    const bool wasOpen = std::exchange(opened_, false);
    if (wasOpen && handlers_.onClose) {
        auto token = alive_;
        handlers_.onClose();
        if (!*token) return;
    }
    // onClose may have closed the stream or called start() itself; a second connection must not be
    // scheduled then.
    if (closed_ || live_ || reconnectTimer_ != 0) return;
    scheduleReconnect();
}

double ChangeStream::jitter() {
    std::array<std::uint8_t, 8> bytes{};
    random_.fill(bytes);
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{bytes[static_cast<std::size_t>(i)]} << (8 * i);
    // The top 53 bits fill a double's precision exactly, so the result stays below 1 and the
    // factor runs from 0.8 up to 1.2.
    const double unit = static_cast<double>(value >> 11) * 0x1.0p-53; // [0, 1)
    return 0.8 + 0.4 * unit;
}

void ChangeStream::scheduleReconnect() {
    // Counted before the delay is computed, so the first retry uses 1000 ms, which jitter spreads
    // over about 800 to 1200.
    ++attempts_;
    const auto delay = std::llround(static_cast<double>(baseDelayMs(attempts_)) * jitter());
    reconnectTimer_ = scheduler_.schedule(delay, [this] { connect(); });
}

std::unique_ptr<ChangeStream> openChangeStream(ApiClient& api, Scheduler& scheduler, SecureRandom& random,
                                               std::string clientId, ChangeStreamHandlers handlers) {
    auto stream = std::make_unique<ChangeStream>(api, scheduler, random, std::move(clientId), std::move(handlers));
    stream->start();
    return stream;
}

} // namespace wrenfold
