/*
 * Hands values from one thread to another through a queue under one mutex, with a condition
 * variable to wake the reader.
 */
#include "shell/title/TimerChannel.h"

namespace wrenfold {

void TimerChannel::send(std::optional<RunningTimer> timer) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        queue_.push_back(std::move(timer));
    }
    ready_.notify_one();
}

void TimerChannel::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

TimerChannel::Received TimerChannel::receiveUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    ready_.wait_until(lock, deadline, [this] { return closed_ || !queue_.empty(); });
    // Closing wins over queued messages: whatever is still in the queue stays undelivered, so
    // shutdown does not wait for a backlog.
    if (closed_) return {Outcome::Closed, std::nullopt};
    if (queue_.empty()) return {Outcome::Deadline, std::nullopt};
    Received received{Outcome::Message, std::move(queue_.front())};
    queue_.pop_front();
    return received;
}

} // namespace wrenfold
