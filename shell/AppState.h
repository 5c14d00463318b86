#pragma once

#include "shell/idle/TimerRunningFlag.h"
#include "shell/title/TimerChannel.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace wrenfold {

// A value behind its own lock, held only for one read or one write.
template <typename T> class Guarded {
public:
    [[nodiscard]] T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// The shell's shared state, reachable from every command handler and worker thread.
struct AppState {
    TimerRunningFlag timerRunning; // also read by the idle watcher
    TimerChannel timerChannel;     // set_timer is its only writer
    Guarded<std::optional<std::string>> timesheetUrl;
    Guarded<std::optional<std::chrono::steady_clock::time_point>> lastHidden;
    std::atomic<bool> holdOpen{false};
};

} // namespace wrenfold
