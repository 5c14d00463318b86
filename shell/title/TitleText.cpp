/*
 * Turns a timer and a wall clock reading into the title, the tooltip and the time the title stays
 * valid, without keeping state.
 */
#include "shell/title/TitleText.h"

#include "core/Duration.h"

#include <algorithm>
#include <cmath>

namespace wrenfold {

namespace {

constexpr double kMinuteMs = 60000;

} // namespace

double timerTotalMs(const RunningTimer& timer, std::int64_t nowMs) {
    // Only the current run is clamped at zero: 60 s accumulated plus a run of 5000 ms gives 65000,
    // and a run of -5000 ms gives 60000.
    const double run = static_cast<double>(nowMs) + timer.offsetMs - timer.startedAtMs;
    return timer.accumulatedSeconds * 1000.0 + std::max(run, 0.0);
}

std::optional<std::string> timerTitle(const std::optional<RunningTimer>& timer, std::int64_t nowMs) {
    if (!timer) return std::nullopt;
    const auto format = timer->decimal ? DurationFormat::Decimal : DurationFormat::HoursMinutes;
    return timer->prefix + formatDuration(timerTotalMs(*timer, nowMs) / 1000.0, format);
}

std::int64_t titleWaitMs(const std::optional<RunningTimer>& timer, std::int64_t nowMs) {
    if (!timer) return std::int64_t{3600} * 1000;
    const double total = std::max(timerTotalMs(*timer, nowMs), 0.0);
    // At 170000 ms the remainder is 50000, so the wait is 10020; at 125000 it would be 55000,
    // which the cap turns into 15020.
    const double untilMinute = kMinuteMs - std::fmod(total, kMinuteMs);
    return static_cast<std::int64_t>(std::min(untilMinute, 15000.0)) + 20;
}

std::string trayToolTip(const std::optional<std::string>& title) {
    return title ? "Timer running · " + *title : "No timer running";
}

} // namespace wrenfold
