#pragma once

#include "ui/bridge/RunningTimer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace wrenfold {

// Elapsed time of the running timer in milliseconds at the local wall clock `nowMs`;
// a run that starts in the future counts as not started.
[[nodiscard]] double timerTotalMs(const RunningTimer& timer, std::int64_t nowMs);

// The tray title: prefix and elapsed whole minutes ("Mon 1:23", "1.50"); none without a timer.
[[nodiscard]] std::optional<std::string> timerTitle(const std::optional<RunningTimer>& timer, std::int64_t nowMs);

// How long the title updater may sleep: until 20 ms past the next whole minute of elapsed
// time, but never more than 15.02 s; an hour without a timer.
[[nodiscard]] std::int64_t titleWaitMs(const std::optional<RunningTimer>& timer, std::int64_t nowMs);

[[nodiscard]] std::string trayToolTip(const std::optional<std::string>& title);

} // namespace wrenfold
