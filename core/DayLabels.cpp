#include "core/DayLabels.h"

#include <array>

#include "core/CalendarDay.h"

namespace wrenfold {

namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 7> kWeekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

std::string weekdayName(std::string_view day) {
    const int iso = dayOfWeek(day);
    return iso == 0 ? std::string(day) : std::string(kWeekdays[static_cast<std::size_t>(iso - 1)]);
}

std::string shortDateLabel(std::string_view day, std::optional<std::string_view> reference) {
    const auto parsed = parseDay(day);
    if (!parsed) {
        return std::string(day);
    }
    const year_month_day ymd{*parsed};
    std::string label = std::to_string(static_cast<unsigned>(ymd.day())) + " " +
                        std::string(kMonths[static_cast<unsigned>(ymd.month()) - 1]);
    if (reference && reference->substr(0, 4) != day.substr(0, 4)) {
        label += ' ';
        label += day.substr(0, 4);
    }
    return label;
}

std::string nearDateLabel(std::string_view day, std::string_view reference) {
    const std::int64_t distance = daysBetween(reference, day);
    if (isValidDate(day) && isValidDate(reference) && distance >= -6 && distance <= 6) {
        return weekdayName(day);
    }
    return shortDateLabel(day, reference);
}

std::string dayLabel(std::string_view day, std::string_view today) {
    if (isValidDate(day) && isValidDate(today)) {
        switch (daysBetween(today, day)) {
        case 0:
            return "Today";
        case -1:
            return "Yesterday";
        case 1:
            return "Tomorrow";
        default:
            break;
        }
    }
    if (!isValidDate(day)) {
        return std::string(day);
    }
    return weekdayName(day) + " " + shortDateLabel(day, today);
}

std::string timerTitlePrefix(std::string_view spentDate, std::string_view today) {
    if (spentDate == today) {
        return {};
    }
    // NOLINTNEXTLINE(readability-suspicious-call-argument): the entry's day, named from today
    return nearDateLabel(spentDate, today) + " ";
}

} // namespace wrenfold
