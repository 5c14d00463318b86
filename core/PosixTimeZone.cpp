#include "core/PosixTimeZone.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace wrenfold {

namespace {

using namespace std::chrono;

// Rule times may reach a week either side (RFC 8536); offsets stay within a day.
constexpr int kMaxRuleHours = 167;
constexpr int kMaxOffsetHours = 24;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }

    bool accept(char c) {
        if (peek() != c || atEnd()) {
            return false;
        }
        ++pos_;
        return true;
    }

    // "CET" or "<-03>".
    bool name() {
        if (accept('<')) {
            std::size_t length = 0;
            while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '+' || peek() == '-')) {
                ++pos_;
                ++length;
            }
            return length > 0 && accept('>');
        }
        std::size_t length = 0;
        while (!atEnd() && std::isalpha(static_cast<unsigned char>(peek()))) {
            ++pos_;
            ++length;
        }
        return length >= 3;
    }

    std::optional<int> number(int maxDigits, int maxValue) {
        int value = 0;
        int digits = 0;
        while (digits < maxDigits && !atEnd() && std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (peek() - '0');
            ++pos_;
            ++digits;
        }
        if (digits == 0 || value > maxValue) {
            return std::nullopt;
        }
        return value;
    }

    // [+|-]hh[:mm[:ss]]
    std::optional<seconds> signedTime(int maxHours) {
        const bool negative = accept('-');
        if (!negative) {
            accept('+');
        }
        const std::optional<int> h = number(3, maxHours);
        if (!h) {
            return std::nullopt;
        }
        seconds total = hours{*h};
        if (accept(':')) {
            const std::optional<int> m = number(2, 59);
            if (!m) {
                return std::nullopt;
            }
            total += minutes{*m};
            if (accept(':')) {
                const std::optional<int> s = number(2, 59);
                if (!s) {
                    return std::nullopt;
                }
                total += seconds{*s};
            }
        }
        return negative ? -total : total;
    }

    std::optional<PosixTimeZone::DayRule> dayRule() {
        using Kind = PosixTimeZone::DayRule::Kind;
        PosixTimeZone::DayRule rule;
        if (accept('J')) {
            const std::optional<int> n = number(3, 365);
            if (!n || *n < 1) {
                return std::nullopt;
            }
            rule.kind = Kind::JulianNoLeap;
            rule.day = *n;
        } else if (accept('M')) {
            const std::optional<int> m = number(2, 12);
            std::optional<int> w;
            std::optional<int> d;
            if (m && *m >= 1 && accept('.')) {
                w = number(1, 5);
                if (w && *w >= 1 && accept('.')) d = number(1, 6);
            }
            if (!d) {
                return std::nullopt;
            }
            rule.kind = Kind::MonthWeekDay;
            rule.month = *m;
            rule.week = *w;
            rule.day = *d;
        } else {
            const std::optional<int> n = number(3, 365);
            if (!n) {
                return std::nullopt;
            }
            rule.kind = Kind::ZeroBasedDay;
            rule.day = *n;
        }
        if (accept('/')) {
            const std::optional<seconds> time = signedTime(kMaxRuleHours);
            if (!time) {
                return std::nullopt;
            }
            rule.time = *time;
        }
        return rule;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

sys_days dayOf(const PosixTimeZone::DayRule& rule, year y) {
    using Kind = PosixTimeZone::DayRule::Kind;
    const sys_days newYear{y / January / 1};
    switch (rule.kind) {
    case Kind::JulianNoLeap:
        // February 29 is never counted.
        return newYear + days{rule.day - 1 + (y.is_leap() && rule.day >= 60 ? 1 : 0)};
    case Kind::ZeroBasedDay:
        return newYear + days{rule.day};
    case Kind::MonthWeekDay:
        break;
    }
    const month m{static_cast<unsigned>(rule.month)};
    const weekday wd{static_cast<unsigned>(rule.day)};
    if (rule.week == 5) {
        return sys_days{y / m / wd[last]};
    }
    return sys_days{y / m / wd[static_cast<unsigned>(rule.week)]};
}

// The earliest and latest instants handled; beyond them the offsets of those years apply.
constexpr sys_seconds kEarliest = sys_days{year{1} / January / 1};
constexpr sys_seconds kLatest = sys_days{year{9999} / December / 31};

} // namespace

std::optional<PosixTimeZone> PosixTimeZone::parse(std::string_view text) {
    Reader r(text);
    PosixTimeZone zone;
    if (!r.name()) {
        return std::nullopt;
    }
    const std::optional<seconds> standardWest = r.signedTime(kMaxOffsetHours);
    if (!standardWest) {
        return std::nullopt;
    }
    zone.standard_ = -*standardWest;
    if (r.atEnd()) {
        return zone;
    }
    if (!r.name()) {
        return std::nullopt;
    }
    zone.daylight_ = zone.standard_ + hours{1};
    if (r.peek() != ',' && !r.atEnd()) {
        const std::optional<seconds> daylightWest = r.signedTime(kMaxOffsetHours);
        if (!daylightWest) {
            return std::nullopt;
        }
        zone.daylight_ = -*daylightWest;
    }
    if (r.atEnd()) {
        // No rule given: the United States' rule, as the C library assumes.
        zone.start_ = DayRule{DayRule::Kind::MonthWeekDay, 0, 2, 3, hours{2}};
        zone.end_ = DayRule{DayRule::Kind::MonthWeekDay, 0, 1, 11, hours{2}};
        return zone;
    }
    if (!r.accept(',')) {
        return std::nullopt;
    }
    const std::optional<DayRule> start = r.dayRule();
    if (!start || !r.accept(',')) {
        return std::nullopt;
    }
    const std::optional<DayRule> end = r.dayRule();
    if (!end || !r.atEnd()) {
        return std::nullopt;
    }
    zone.start_ = *start;
    zone.end_ = *end;
    return zone;
}

seconds PosixTimeZone::utcOffset(sys_seconds instant) const {
    if (!daylight_) {
        return standard_;
    }
    const sys_seconds t = std::clamp(instant, kEarliest, kLatest);
    const year y = year_month_day{floor<days>(t + standard_)}.year();

    struct Change {
        sys_seconds at;
        bool toDaylight;
    };
    std::array<Change, 6> changes{};
    std::size_t n = 0;
    for (const year each : {y - years{1}, y, y + years{1}}) {
        // Each change happens on the local time in force before it.
        changes[n++] = {sys_seconds{dayOf(start_, each)} + start_.time - standard_, true};
        changes[n++] = {sys_seconds{dayOf(end_, each)} + end_.time - *daylight_, false};
    }
    // At the same instant the end comes first, so that summer time all year round stays on.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        return a.at != b.at ? a.at < b.at : (!a.toDaylight && b.toDaylight);
    });
    bool daylight = !changes.front().toDaylight;
    for (const Change& change : changes) {
        if (change.at > t) {
            break;
        }
        daylight = change.toDaylight;
    }
    return daylight ? *daylight_ : standard_;
}

} // namespace wrenfold
