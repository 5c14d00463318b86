/*
 * Words a day for use inside a sentence, folding the label's case only for yesterday, today and
 * tomorrow.
 */
#include "ui/entry/DayPhrase.h"

#include "core/CalendarDay.h"
#include "core/DayLabels.h"
#include "ui/entry/TextFold.h"

#include <cstdlib>

namespace wrenfold {

bool isNearDay(std::string_view day, std::string_view today) {
    // Both dates are validated before the difference is taken.
    return isValidDate(day) && isValidDate(today) && std::llabs(daysBetween(today, day)) <= 1;
}

std::string dayPhrase(std::string_view day, std::string_view today) {
    const auto label = dayLabel(day, today);
    return isNearDay(day, today) ? foldCase(label) : label;
}

} // namespace wrenfold
