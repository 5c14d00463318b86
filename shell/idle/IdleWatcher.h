#pragma once

#include "shell/idle/IdleMachine.h"
#include "shell/idle/TimerRunningFlag.h"
#include "shell/platform/IdleTime.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace wrenfold {

class EventHub;
class Popover;

// The idle watcher's thread: polls the idle time while a timer runs, sleeps while none does,
// and reports the end of each absence. Stops (and joins) when destroyed.
class IdleWatcher {
public:
    // Runs on the watcher thread.
    using OnReturn = std::function<void(const AwayPeriod&)>;

    IdleWatcher(std::unique_ptr<IdleTime> idleTime, TimerRunningFlag& timerRunning, OnReturn onReturn,
                IdleLimits limits = {});
    ~IdleWatcher();
    IdleWatcher(const IdleWatcher&) = delete;
    IdleWatcher& operator=(const IdleWatcher&) = delete;

private:
    void run();

    std::unique_ptr<IdleTime> idleTime_;
    TimerRunningFlag& timerRunning_;
    OnReturn onReturn_;
    IdleMachine machine_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// What the shell does when the user is back: `idle-returned` to the UI layer, then the
// popover, shown on the main thread. Safe to call from the watcher thread.
[[nodiscard]] IdleWatcher::OnReturn announceReturn(EventHub& events, Popover& popover);

} // namespace wrenfold
