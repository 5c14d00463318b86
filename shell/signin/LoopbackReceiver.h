#pragma once

#include "shell/signin/LoopbackRequest.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace wrenfold {

struct [[nodiscard]] LoopbackStart {
    bool ok = false;
    int port = 0;
    std::string error; // the operating system's text for the failed socket operation

    static LoopbackStart success(int port) { return {true, port, {}}; }
    static LoopbackStart failure(std::string why) { return {false, 0, std::move(why)}; }
};

// Loopback HTTP receivers that complete browser sign-in: each start() opens a new one on
// 127.0.0.1 with a port of the system's choosing, served by a worker thread of its own until
// the first valid /callback or until its lifetime has passed. Any local process can connect,
// so each connection has a size limit and a total deadline, connections are served side by
// side, and only the expected state ends a receiver. No Qt: the shell glue turns the callback
// into an event and a popover show on the main thread.
class LoopbackReceivers {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Called on the receiver's worker thread after the success page has been sent.
    using CallbackHandler = std::function<void(const CallbackParameters&)>;

    struct Options {
        std::chrono::milliseconds lifetime{std::chrono::seconds(300)};
        // The longest wait between looks at the lifetime and the deadlines.
        std::chrono::milliseconds pollInterval{100};
        // From the accept to the end of the request line, however the bytes trickle in.
        std::chrono::milliseconds connectionDeadline{std::chrono::seconds(5)};
        // A request line that reaches this many bytes without a line feed is cut off.
        std::size_t maxRequestLine = 8192;
        // Connections read side by side; at capacity a new one replaces the one silent longest.
        std::size_t maxConnections = 32;
        Clock clock; // monotonic; steady_clock when empty
    };

    explicit LoopbackReceivers(CallbackHandler onCallback);
    LoopbackReceivers(CallbackHandler onCallback, Options options);
    // Stops every receiver still listening at once, whatever its clients do, and waits for
    // its worker.
    ~LoopbackReceivers();
    LoopbackReceivers(const LoopbackReceivers&) = delete;
    LoopbackReceivers& operator=(const LoopbackReceivers&) = delete;

    // Opens a receiver and starts its worker; never waits for the browser. With an expected
    // state, a callback carrying any other state is refused and the receiver keeps listening.
    LoopbackStart start(std::optional<std::string> expectedState = std::nullopt);

    // Receivers whose worker has not ended yet.
    [[nodiscard]] int running() const;

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> finished{false};
    };
    class Serving;

    void reapFinished();

    CallbackHandler onCallback_;
    Options options_;
    std::atomic<bool> stopping_{false};
    int wakeFd_ = -1; // readable once stopping: ends every worker's wait at once
    mutable std::mutex workersMutex_;
    std::list<std::unique_ptr<Worker>> workers_;
};

} // namespace wrenfold
