#pragma once

#include <cstdint>
#include <functional>

namespace wrenfold {

using TimerId = std::uint64_t;

// Timers and the local wall clock. Every callback runs on the event thread.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `task` once after `delayMs` (0 or more). Ids are never 0 and never reused.
    virtual TimerId schedule(std::int64_t delayMs, std::function<void()> task) = 0;
    // Cancelling an unknown or already-run timer does nothing.
    virtual void cancel(TimerId id) = 0;
    // The local wall clock, epoch milliseconds (not server-corrected).
    [[nodiscard]] virtual std::int64_t nowMs() const = 0;
};

} // namespace wrenfold
