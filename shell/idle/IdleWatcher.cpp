#include "shell/idle/IdleWatcher.h"

#include "shell/bridge/EventHub.h"
#include "shell/popover/Popover.h"

#include <chrono>

namespace wrenfold {

IdleWatcher::IdleWatcher(std::unique_ptr<IdleTime> idleTime, TimerRunningFlag& timerRunning, OnReturn onReturn,
                         IdleLimits limits)
    : idleTime_(std::move(idleTime)),
      timerRunning_(timerRunning),
      onReturn_(std::move(onReturn)),
      machine_(limits),
      thread_([this] { run(); }) {}

IdleWatcher::~IdleWatcher() {
    stopping_ = true;
    timerRunning_.wake();
    thread_.join();
}

void IdleWatcher::run() {
    const auto stopping = [this] { return stopping_.load(); };
    for (;;) {
        const auto poll = machine_.nextPoll();
        if (poll ? timerRunning_.sleepFor(*poll, stopping) : timerRunning_.sleepUntilRunning(stopping)) return;
        if (!poll) {
            machine_.timerStarted();
            continue;
        }
        if (!timerRunning_.get()) {
            machine_.timerNotRunning();
            continue;
        }
        const auto idle = idleTime_->secondsSinceLastInput();
        if (!idle) continue; // the display did not answer this time; ask at the next poll
        const auto now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        if (const auto period = machine_.observe(*idle, static_cast<double>(now))) onReturn_(*period);
    }
}

IdleWatcher::OnReturn announceReturn(EventHub& events, Popover& popover) {
    return [&events, &popover](const AwayPeriod& period) {
        // Both are queued to the main thread in this order: the screens learn of the return
        // before the popover opens on it.
        events.emitEvent("idle-returned", {{"awaySinceMs", period.awaySinceMs}, {"awaySeconds", period.awaySeconds}});
        popover.showQueued();
    };
}

} // namespace wrenfold
