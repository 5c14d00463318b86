#include "sync/store/MinuteTicker.h"

#include "core/Duration.h"
#include "sync/store/WorkspaceStore.h"

#include <algorithm>

namespace wrenfold {

namespace {
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kPastBoundaryMs = 15;
} // namespace

std::int64_t minuteTickerWaitMs(std::int64_t nowMs, const std::optional<TimeEntry>& running) {
    std::int64_t wait = kMinuteMs - (((nowMs % kMinuteMs) + kMinuteMs) % kMinuteMs);
    if (running) {
        if (auto entryWait = msUntilNextMinute(*running, nowMs)) wait = std::min(wait, *entryWait);
    }
    return wait + kPastBoundaryMs;
}

MinuteTicker::MinuteTicker(WorkspaceStore& store, Scheduler& scheduler, PlatformSignals* platform,
                           std::function<void(std::int64_t)> onTick)
    : store_(store),
      scheduler_(scheduler),
      onTick_(std::move(onTick)) {
    now_ = store_.now();
    storeSubscription_ = store_.subscribe([this] { tick(); });
    if (platform) {
        visibleSubscription_ = platform->onVisible([this] { tick(); });
        focusSubscription_ = platform->onFocus([this] { tick(); });
    }
    reschedule();
}

MinuteTicker::~MinuteTicker() { scheduler_.cancel(timer_); }

void MinuteTicker::tick() {
    now_ = store_.now();
    reschedule();
    if (onTick_) onTick_(now_);
}

void MinuteTicker::reschedule() {
    scheduler_.cancel(timer_);
    const auto snapshot = store_.getSnapshot();
    timer_ = scheduler_.schedule(minuteTickerWaitMs(now_, snapshot->running), [this] {
        timer_ = 0;
        tick();
    });
}

} // namespace wrenfold
