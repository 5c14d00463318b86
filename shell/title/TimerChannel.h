#pragma once

#include "ui/bridge/RunningTimer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace wrenfold {

// Unbounded channel from `set_timer` (the only writer) to the title updater (the only reader).
// Sending never waits for the reader.
class TimerChannel {
public:
    enum class Outcome { Message, Deadline, Closed };
    struct Received {
        Outcome outcome = Outcome::Deadline;
        std::optional<RunningTimer> timer; // the message, when outcome is Message
    };

    void send(std::optional<RunningTimer> timer);
    void close();
    // Waits on the monotonic clock until a message arrives, the deadline passes or the channel closes.
    Received receiveUntil(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::optional<RunningTimer>> queue_;
    bool closed_ = false;
};

} // namespace wrenfold
