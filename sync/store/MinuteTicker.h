#pragma once

#include "core/TimeEntry.h"
#include "ports/PlatformSignals.h"
#include "ports/Scheduler.h"
#include "ports/Subscription.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace wrenfold {

class WorkspaceStore;

// Milliseconds from `nowMs` until the next shown minute changes: the running entry's next
// minute or the clock's, whichever comes first, plus 15 ms so that the tick lands just after it.
[[nodiscard]] std::int64_t minuteTickerWaitMs(std::int64_t nowMs, const std::optional<TimeEntry>& running);

// Wakes a view exactly when a shown minute changes, so that a running timer and the day's total
// advance on the minute without a redraw every second. Starts over on every publication of the
// store (the next boundary may have moved) and ticks at once when the UI is shown or focused
// (timers may have been held back meanwhile).
class MinuteTicker {
public:
    // `onTick` receives the server-corrected time each time the ticker reads it again.
    MinuteTicker(WorkspaceStore& store, Scheduler& scheduler, PlatformSignals* platform,
                 std::function<void(std::int64_t nowMs)> onTick);
    ~MinuteTicker();
    MinuteTicker(const MinuteTicker&) = delete;
    MinuteTicker& operator=(const MinuteTicker&) = delete;

    // The time last read, server-corrected epoch milliseconds.
    [[nodiscard]] std::int64_t now() const { return now_; }

private:
    void tick();
    void reschedule();

    WorkspaceStore& store_;
    Scheduler& scheduler_;
    std::function<void(std::int64_t)> onTick_;
    std::int64_t now_ = 0;
    TimerId timer_ = 0;
    Subscription storeSubscription_;
    Subscription visibleSubscription_;
    Subscription focusSubscription_;
};

} // namespace wrenfold
