#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/TimeEntry.h"

namespace wrenfold {

// How the workspace shows durations: "1:30" or "1.50".
enum class DurationFormat { HoursMinutes, Decimal };

// "decimal" gives Decimal; anything else (including absent) the default, "hh_mm".
DurationFormat durationFormatFromName(std::string_view name);

// Milliseconds from startMs to nowMs; 0 when nowMs is not later (a clock that stepped back).
// Held at the largest count where the difference would not fit.
std::int64_t msRunning(std::int64_t startMs, std::int64_t nowMs);
// Seconds counted so far, a fraction while the timer runs.
double elapsedSeconds(const TimeEntry& entry, std::int64_t nowMs);
// Sum of elapsedSeconds over the entries that are not deleted.
double dayTotalSeconds(std::span<const TimeEntry> entries, std::int64_t nowMs);
// Milliseconds until the shown minute count of a running entry goes up (60000 right after it
// went up); none for an entry whose timer is stopped.
std::optional<std::int64_t> msUntilNextMinute(const TimeEntry& entry, std::int64_t nowMs);

// Works from whole minutes: seconds are cut, negatives show as zero.
std::string formatDuration(double seconds, DurationFormat format = DurationFormat::HoursMinutes);
// What the user typed, as whole seconds; none when it is not a duration.
std::optional<std::int64_t> parseDuration(std::string_view text);

} // namespace wrenfold
