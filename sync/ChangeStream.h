#pragma once

#include "ports/Http.h"
#include "ports/Scheduler.h"
#include "ports/SecureRandom.h"
#include "sync/ApiClient.h"
#include "sync/EventStreamDecoder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace wrenfold {

struct ChangeStreamHandlers {
    // A connection received its first hello.
    std::function<void()> onOpen;
    // Every message (JSON object), hello included, after onOpen.
    std::function<void(const nlohmann::json& message)> onEvent;
    // A connection that had opened has ended, for whatever reason (close() included).
    std::function<void()> onClose;
    // Bytes arrived, keep-alive comments included: the thread is awake anyway.
    std::function<void()> onActivity;
};

// The service's change stream: one long-lived request at a time, reopened after every end or
// failure with a growing, randomised delay until close(). Handlers may call close() or destroy
// the stream.
class ChangeStream {
public:
    static constexpr std::int64_t kMaxDelayMs = 30'000;

    ChangeStream(ApiClient& api, Scheduler& scheduler, SecureRandom& random, std::string clientId,
                 ChangeStreamHandlers handlers);
    // Ends the stream without calling any handler.
    ~ChangeStream();
    ChangeStream(const ChangeStream&) = delete;
    ChangeStream& operator=(const ChangeStream&) = delete;

    // Makes the first connection at once.
    void start();
    // Cancels the pending reconnect and the request in flight (onClose when it had opened);
    // nothing follows.
    void close();

    [[nodiscard]] bool connected() const { return opened_; }
    [[nodiscard]] bool closed() const { return closed_; }
    // Failed connections since the last one that opened.
    [[nodiscard]] int attempts() const { return attempts_; }

    // The reconnect delay before jitter: min(30000, 500 x 2^min(attempts, 6)).
    [[nodiscard]] static std::int64_t baseDelayMs(int attempts);
    // "/api/v1/stream?client=" with the id encoded as a URI component; no query without an id.
    [[nodiscard]] static std::string path(std::string_view clientId);

private:
    void connect();
    void onHead(const HttpResponseHead& head);
    void onData(std::string_view piece);
    // Handles one message's data; false when this connection is over (or the stream is gone).
    bool handleData(std::string_view data);
    void fail();
    // This connection is still the one in flight, and the stream is still open and alive.
    [[nodiscard]] bool current(std::uint64_t generation, const std::shared_ptr<bool>& token) const {
        return *token && !closed_ && generation == generation_ && live_;
    }
    void connectionEnded();
    void scheduleReconnect();
    [[nodiscard]] double jitter();

    ApiClient& api_;
    Scheduler& scheduler_;
    SecureRandom& random_;
    std::string clientId_;
    ChangeStreamHandlers handlers_;

    bool closed_ = false;
    bool opened_ = false;
    bool live_ = false; // a connection is in flight
    int attempts_ = 0;
    std::int64_t connectionStart_ = 0;
    TimerId reconnectTimer_ = 0;
    std::unique_ptr<HttpCall> call_;
    std::uint64_t generation_ = 0; // tells this connection's callbacks from a previous one's
    EventStreamDecoder decoder_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Opens a change stream and starts its first connection.
[[nodiscard]] std::unique_ptr<ChangeStream> openChangeStream(ApiClient& api, Scheduler& scheduler, SecureRandom& random,
                                                             std::string clientId, ChangeStreamHandlers handlers);

} // namespace wrenfold
