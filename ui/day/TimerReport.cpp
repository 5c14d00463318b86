/*
 * Builds the running timer's record for the shell and passes it on only when it differs from the
 * last.
 */
#include "ui/day/TimerReport.h"

#include "core/DayLabels.h"

namespace wrenfold {

std::optional<RunningTimer> runningTimerRecord(const TimeEntry* running, const std::string& today, double offsetMs,
                                               bool decimal) {
    if (!running || !running->timerStartedAt) return std::nullopt;
    RunningTimer timer;
    timer.accumulatedSeconds = running->accumulatedSeconds;
    timer.startedAtMs = static_cast<double>(*running->timerStartedAt);
    timer.offsetMs = offsetMs;
    timer.prefix = timerTitlePrefix(running->spentDate, today);
    timer.decimal = decimal;
    return timer;
}

void TimerReporter::update(const std::optional<RunningTimer>& record) {
    // last_ is empty until the first call, so even a first "no timer" is sent; after that, equal
    // records stop here.
    if (last_ && *last_ == record) return;
    last_ = record;
    send_(record);
}

} // namespace wrenfold
