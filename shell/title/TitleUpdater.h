#pragma once

#include "shell/title/TimerChannel.h"
#include "shell/title/TitleTracker.h"

#include <cstdint>
#include <functional>
#include <thread>

namespace wrenfold {

// The thread that keeps the tray title current: it wakes when a timer message arrives, 20 ms
// after each whole elapsed minute, and at least every 15.02 s (an hour with no timer). It
// never touches the tray: `apply` runs on this thread and must hand the change to the main one.
class TitleUpdater {
public:
    using Clock = std::function<std::int64_t()>; // local wall clock, epoch ms
    using Apply = std::function<void(TrayChange)>;

    TitleUpdater(TimerChannel& channel, Apply apply, Clock wallClock = {});
    // Closes the channel and joins, so that tests and shutdown end cleanly.
    ~TitleUpdater();
    TitleUpdater(const TitleUpdater&) = delete;
    TitleUpdater& operator=(const TitleUpdater&) = delete;

private:
    void run();

    TimerChannel& channel_;
    Apply apply_;
    Clock wallClock_;
    std::thread thread_;
};

} // namespace wrenfold
