#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wrenfold {

// Whether a timer runs: written by set_timer on the main thread, read by the idle watcher,
// which sleeps on it while no timer runs instead of waking every poll for nothing.
class TimerRunningFlag {
public:
    void set(bool running) {
        {
            std::lock_guard lock(mutex_);
            running_ = running;
        }
        changed_.notify_all();
    }
    [[nodiscard]] bool get() const {
        std::lock_guard lock(mutex_);
        return running_;
    }

    // Sleeps for `duration` unless `stop` becomes true first (after a wake()); answers `stop`.
    template <typename Stop> bool sleepFor(std::chrono::milliseconds duration, Stop stop) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, duration, stop);
    }
    // Sleeps until a timer runs or `stop` becomes true; answers `stop`.
    template <typename Stop> bool sleepUntilRunning(Stop stop) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return running_ || stop(); });
        return stop();
    }
    // Wakes the sleepers so that they look at their `stop` again.
    void wake() {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
};

} // namespace wrenfold
