#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfold {

// Calendar days are YYYY-MM-DD texts in the proleptic Gregorian calendar; they compare as text.
// The functions below expect valid days (check typed ones with isValidDate); given another
// text they answer something harmless (noted per function), never undefined behaviour.

// Exactly YYYY-MM-DD naming a real date.
bool isValidDate(std::string_view text);
std::optional<std::chrono::sys_days> parseDay(std::string_view text);
std::string formatDay(std::chrono::sys_days day);

// The day on which the instant falls in the IANA time zone, by the system's zone database; an
// unknown zone counts as "UTC". Instants outside years 0000-9999 give the nearest of those days.
std::string dateInZone(std::int64_t epochMs, std::string_view timeZone);
// True when the zone database knows the name.
bool isKnownTimeZone(std::string_view timeZone);

// The day n days later (n may be negative), held within 0000-01-01 to 9999-12-31. An invalid
// day comes back unchanged.
std::string addDays(std::string_view day, std::int64_t n);
// ISO weekday, 1 = Monday to 7 = Sunday; 0 for an invalid day.
int dayOfWeek(std::string_view day);
// Whole days from `from` to `to`, positive when `to` is later; 0 when either is invalid.
std::int64_t daysBetween(std::string_view from, std::string_view to);

} // namespace wrenfold
