#include "ui/day/DayNavigation.h"

#include "core/CalendarDay.h"
#include "ui/entry/DayPhrase.h"

namespace wrenfold {

bool DayNavigation::choose(const std::string& day, const std::string& today) {
    if (!isValidDate(day)) return false;
    if (day == today) {
        chosen_.reset();
    } else {
        chosen_ = day;
    }
    return true;
}

void DayNavigation::step(int days, const std::string& today) { choose(addDays(shownDay(today), days), today); }

std::pair<std::string, std::string> DayNavigation::range(const std::string& today) const {
    const auto day = shownDay(today);
    return {addDays(day, -kRangeDays), addDays(day, kRangeDays)};
}

std::string nothingTrackedText(const std::string& day, const std::string& today) {
    const auto phrase = dayPhrase(day, today);
    return "Nothing tracked " + (isNearDay(day, today) ? phrase : "on " + phrase) + " yet.";
}

} // namespace wrenfold
