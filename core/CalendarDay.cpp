#include "core/CalendarDay.h"

#include <unicode/timezone.h>
#include <unicode/ucal.h>
#include <unicode/unistr.h>

#include <memory>
#include <unordered_map>

namespace wrenfold {

namespace {

using namespace std::chrono;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int number(std::string_view digits)
{
    int n = 0;
    for (char c : digits) {
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string twoDigits(unsigned n)
{
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

std::unique_ptr<icu::TimeZone> createZone(std::string_view name)
{
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))));
    icu::UnicodeString id;
    if (!zone || zone->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) {
        return nullptr;
    }
    return zone;
}

// Zone objects are costly to build and replays ask for the same few again and again.
const icu::TimeZone& zoneNamed(std::string_view name)
{
    constexpr std::size_t kMaxCached = 32;
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::TimeZone>> cache;
    const std::string key(name);
    if (auto it = cache.find(key); it != cache.end()) {
        return *it->second;
    }
    std::unique_ptr<icu::TimeZone> zone = createZone(name);
    if (!zone) {
        zone.reset(icu::TimeZone::getGMT()->clone());
    }
    if (cache.size() >= kMaxCached) {
        cache.clear();
    }
    return *cache.emplace(key, std::move(zone)).first->second;
}

} // namespace

std::optional<sys_days> parseDay(std::string_view text)
{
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

bool isValidDate(std::string_view text)
{
    return parseDay(text).has_value();
}

std::string formatDay(sys_days value)
{
    const year_month_day ymd{value};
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

bool isKnownTimeZone(std::string_view timeZone)
{
    return createZone(timeZone) != nullptr;
}

std::string dateInZone(std::int64_t epochMs, std::string_view timeZone)
{
    int32_t rawOffset = 0;
    int32_t dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    zoneNamed(timeZone).getOffset(static_cast<UDate>(epochMs), false, rawOffset, dstOffset, status);
    if (U_FAILURE(status)) {
        rawOffset = 0;
        dstOffset = 0;
    }
    const milliseconds local{epochMs + rawOffset + dstOffset};
    return formatDay(floor<days>(sys_time<milliseconds>{local}));
}

std::string addDays(std::string_view day, std::int64_t n)
{
    const auto parsed = parseDay(day);
    if (!parsed) {
        return std::string(day);
    }
    return formatDay(*parsed + days{n});
}

int dayOfWeek(std::string_view day)
{
    const auto parsed = parseDay(day);
    return parsed ? static_cast<int>(weekday{*parsed}.iso_encoding()) : 0;
}

std::int64_t daysBetween(std::string_view from, std::string_view to)
{
    const auto a = parseDay(from);
    const auto b = parseDay(to);
    return a && b ? (*b - *a).count() : 0;
}

} // namespace wrenfold
