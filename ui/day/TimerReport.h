#pragma once

#include "core/TimeEntry.h"
#include "ui/bridge/RunningTimer.h"

#include <functional>
#include <optional>
#include <string>

namespace wrenfold {

// What the tray title is drawn from; none clears it.
[[nodiscard]] std::optional<RunningTimer> runningTimerRecord(const TimeEntry* running, const std::string& today,
                                                             double offsetMs, bool decimal);

// Hands the shell each new record, once: the shell keeps the title itself between changes.
class TimerReporter {
public:
    using Send = std::function<void(const std::optional<RunningTimer>&)>;
    explicit TimerReporter(Send send) : send_(std::move(send)) {}

    void update(const std::optional<RunningTimer>& record);

private:
    Send send_;
    std::optional<std::optional<RunningTimer>> last_;
};

} // namespace wrenfold
