#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wrenfold {

// Labels for valid YYYY-MM-DD days; an invalid day is labelled with its own text.

// "Mon" … "Sun".
std::string weekdayName(std::string_view day);
// "5 Jan", or "5 Jan 2023" when a reference day of another year is given.
std::string shortDateLabel(std::string_view day, std::optional<std::string_view> reference = std::nullopt);
// The weekday name within 6 days of the reference, else the short date.
std::string nearDateLabel(std::string_view day, std::string_view reference);
// "Today", "Yesterday", "Tomorrow", else "Mon 5 Jan" (with the year when it differs from today's).
std::string dayLabel(std::string_view day, std::string_view today);
// What the menu-bar title puts before the elapsed time: empty for today, else the near label and a space.
std::string timerTitlePrefix(std::string_view spentDate, std::string_view today);

} // namespace wrenfold
