#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace wrenfold {

// A POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3", as a zone file's footer carries it
// (RFC 8536, with its extensions: quoted names, rule times from -167 to 167 hours). Zone files
// list transitions only up to some year; this rule gives the offsets after the last one.
class PosixTimeZone {
public:
    // None when the text is not such a rule.
    static std::optional<PosixTimeZone> parse(std::string_view text);

    // Seconds east of UTC at the instant.
    std::chrono::seconds utcOffset(std::chrono::sys_seconds instant) const;

    // How a rule names the day of a change.
    struct DayRule {
        enum class Kind { JulianNoLeap, ZeroBasedDay, MonthWeekDay } kind = Kind::MonthWeekDay;
        int day = 0;                     // Jn: 1-365; n: 0-365; Mm.w.d: weekday 0 (Sunday) to 6
        int week = 0;                    // 1-5, 5 = the last
        int month = 0;                   // 1-12
        std::chrono::seconds time{7200}; // local time of the change on that day
    };

private:
    std::chrono::seconds standard_{0};             // east of UTC
    std::optional<std::chrono::seconds> daylight_; // east of UTC; none without summer time
    DayRule start_;
    DayRule end_;
};

} // namespace wrenfold
