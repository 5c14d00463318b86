#include "core/CalendarDay.h"

#include "core/TimeZoneDatabase.h"

#include <algorithm>

namespace wrenfold {

namespace {

using namespace std::chrono;

// Every day this program writes is a four-digit year; instants and sums beyond are held there.
constexpr sys_days kFirstDay = year{0} / January / 1;
constexpr sys_days kLastDay = year{9999} / December / 31;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int number(std::string_view digits) {
    int n = 0;
    for (char c : digits) {
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string twoDigits(unsigned n) {
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

} // namespace

std::optional<sys_days> parseDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
    }
    const year_month_day ymd{year{number(text.substr(0, 4))}, month{static_cast<unsigned>(number(text.substr(5, 2)))},
                             day{static_cast<unsigned>(number(text.substr(8, 2)))}};
    if (!ymd.ok()) {
        return std::nullopt;
    }
    return sys_days{ymd};
}

bool isValidDate(std::string_view text) { return parseDay(text).has_value(); }

std::string formatDay(sys_days day) {
    const year_month_day ymd{day};
    const int y = static_cast<int>(ymd.year());
    std::string yearText = std::to_string(y < 0 ? -y : y);
    if (yearText.size() < 4) {
        yearText.insert(0, 4 - yearText.size(), '0');
    }
    std::string text = y < 0 ? "-" : "";
    text += yearText;
    text += '-';
    text += twoDigits(static_cast<unsigned>(ymd.month()));
    text += '-';
    text += twoDigits(static_cast<unsigned>(ymd.day()));
    return text;
}

bool isKnownTimeZone(std::string_view timeZone) { return isZoneInDatabase(timeZone); }

std::string dateInZone(std::int64_t epochMs, std::string_view timeZone) {
    constexpr std::int64_t kFirstMs = duration_cast<milliseconds>(kFirstDay.time_since_epoch()).count();
    constexpr std::int64_t kLastMs = duration_cast<milliseconds>((kLastDay + days{1}).time_since_epoch()).count() - 1;
    const sys_time<milliseconds> instant{milliseconds{std::clamp(epochMs, kFirstMs, kLastMs)}};
    const seconds offset = utcOffsetInZone(timeZone, floor<seconds>(instant)).value_or(seconds{0});
    return formatDay(std::clamp(floor<days>(instant + offset), kFirstDay, kLastDay));
}

std::string addDays(std::string_view day, std::int64_t n) {
    const auto parsed = parseDay(day);
    if (!parsed) {
        return std::string(day);
    }
    // Both ends are within four-digit years, so the clamped count cannot overflow.
    const std::int64_t span = (kLastDay - kFirstDay).count();
    const std::int64_t step = std::clamp(n, -span, span);
    return formatDay(std::clamp(*parsed + days{step}, kFirstDay, kLastDay));
}

int dayOfWeek(std::string_view day) {
    const auto parsed = parseDay(day);
    return parsed ? static_cast<int>(weekday{*parsed}.iso_encoding()) : 0;
}

std::int64_t daysBetween(std::string_view from, std::string_view to) {
    const auto a = parseDay(from);
    const auto b = parseDay(to);
    return a && b ? (*b - *a).count() : 0;
}

} // namespace wrenfold
