#pragma once

#include "ports/PlatformSignals.h"
#include "ports/Scheduler.h"
#include "ports/Subscription.h"

#include <functional>

namespace wrenfold {

// Keeps the popover open while the system's file chooser has the focus (the popover hides
// when it loses the focus). Each hold is released exactly once: when the chooser reports, or
// 400 ms after the popover window regains the focus (listened for from 200 ms after opening),
// or when the hold itself goes.
class ChooserHold {
public:
    static constexpr std::int64_t kFocusListenDelayMs = 200;
    static constexpr std::int64_t kReleaseAfterFocusMs = 400;

    // `holdOpen` sends the shell's `hold_open` with its argument.
    ChooserHold(Scheduler& scheduler, PlatformSignals* platform, std::function<void(bool on)> holdOpen);
    ~ChooserHold();
    ChooserHold(const ChooserHold&) = delete;
    ChooserHold& operator=(const ChooserHold&) = delete;

    // Holds the popover open; false (and nothing sent) while a hold is already on.
    bool begin();
    // Lets the popover hide again; nothing when no hold is on.
    void release();
    [[nodiscard]] bool held() const { return held_; }

private:
    void cancelTimers();

    Scheduler& scheduler_;
    PlatformSignals* platform_;
    std::function<void(bool)> holdOpen_;
    bool held_ = false;
    TimerId listenTimer_ = 0;
    TimerId releaseTimer_ = 0;
    Subscription focus_;
};

} // namespace wrenfold
