#include "shell/title/TitleText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace wrenfold {

namespace {

constexpr double kMinuteMs = 60000;

std::string formatMinutes(std::int64_t minutes, bool decimal) {
    char text[48];
    if (decimal)
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(minutes) / 60.0);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes / 60),
                      static_cast<long long>(minutes % 60));
    return text;
}

} // namespace

double timerTotalMs(const RunningTimer& timer, std::int64_t nowMs) {
    const double run = static_cast<double>(nowMs) + timer.offsetMs - timer.startedAtMs;
    return timer.accumulatedSeconds * 1000.0 + std::max(run, 0.0);
}

std::optional<std::string> timerTitle(const std::optional<RunningTimer>& timer, std::int64_t nowMs) {
    if (!timer) return std::nullopt;
    const auto minutes = static_cast<std::int64_t>(std::max(std::floor(timerTotalMs(*timer, nowMs) / kMinuteMs), 0.0));
    return timer->prefix + formatMinutes(minutes, timer->decimal);
}

std::int64_t titleWaitMs(const std::optional<RunningTimer>& timer, std::int64_t nowMs) {
    if (!timer) return 3600 * 1000;
    const double total = std::max(timerTotalMs(*timer, nowMs), 0.0);
    const double untilMinute = kMinuteMs - std::fmod(total, kMinuteMs);
    return static_cast<std::int64_t>(std::min(untilMinute, 15000.0)) + 20;
}

std::string trayToolTip(const std::optional<std::string>& title) {
    return title ? "Timer running · " + *title : "No timer running";
}

} // namespace wrenfold
