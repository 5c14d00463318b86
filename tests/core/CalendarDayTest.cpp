/*
 * Checks calendar days written as YYYY-MM-DD text: which strings count as real dates, which day an
 * instant falls on in a named zone, and the arithmetic between days. Most tests walk a table of
 * cases with EXPECT, so one wrong row does not hide the others. The zone lookup is also compared
 * with the C library over 130 years of instants. That comparison goes through the process-wide TZ
 * variable, so its fixture saves and restores it, while the other tests share no state of their
 * own.
 */
#include "core/CalendarDay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace wrenfold {
namespace {

TEST(IsValidDate, OnlyExactRealDays) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The rows pair near misses: 2000 is a leap year because 400 divides it, 1900 is not because
    // only 100 does. The rest hold the shape to exactly ten ASCII characters, so a missing zero, a
    // stray space, a sign, a time suffix or full-width digits all fail.
    const Case cases[] = {
        {"2024-02-29", true},      {"2023-02-28", true},   {"2000-02-29", true},        {"0001-01-01", true},
        {"9999-12-31", true},      {"2023-02-29", false},  {"1900-02-29", false},       {"2024-13-01", false},
        {"2024-00-10", false},     {"2024-01-00", false},  {"2024-04-31", false},       {"2024-02-30", false},
        {"2024-2-3", false},       {"2024-02-3", false},   {"24-02-03", false},         {"2024/02/03", false},
        {"2024-02-03 ", false},    {" 2024-02-03", false}, {"2024-02-03T00:00", false}, {"", false},
        {"２０２４-02-03", false}, {"2024-0a-03", false},  {"+2024-02-03", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidDate(c.text), c.valid) << c.text;
    }
}

TEST(DateInZone, ReckonsTheDayInTheZone) {
    struct Case {
        // Signed milliseconds since the epoch, so instants before 1970 are negative.
        std::int64_t epochMs;
        const char* zone;
        const char* day;
    };
    // 2024-03-05T22:30:00Z
    constexpr std::int64_t lateEvening = 1709677800000;
    // Copenhagen is an hour ahead of UTC in March, so 22:30Z is 23:30 on the 5th, and 3'600'000 ms
    // later it is 00:30 on the 6th. The -1 row needs rounding down: cutting -1 ms towards zero
    // would give second 0 and the wrong day, 1970-01-01. An unknown, empty or non-UTF-8 zone gives
    // the UTC day.
    const Case cases[] = {
        {lateEvening, "UTC", "2024-03-05"},
        {lateEvening, "Pacific/Auckland", "2024-03-06"},
        {lateEvening, "America/Los_Angeles", "2024-03-05"},
        {lateEvening, "Europe/Copenhagen", "2024-03-05"},
        {lateEvening + 3'600'000, "Europe/Copenhagen", "2024-03-06"},
        {0, "UTC", "1970-01-01"},
        {-1, "UTC", "1969-12-31"},
        {0, "America/New_York", "1969-12-31"},
        // Summer time: Copenhagen is two hours ahead at 22:30Z on 30 June.
        {1719786600000, "Europe/Copenhagen", "2024-07-01"},
        {1719786600000, "Atlantic/Reykjavik", "2024-06-30"},
        {lateEvening, "Not/AZone", "2024-03-05"},
        {lateEvening, "", "2024-03-05"},
        {lateEvening, "\xff\xfe", "2024-03-05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dateInZone(c.epochMs, c.zone), c.day) << c.epochMs << " " << c.zone;
    }
}

// Each instant lies half an hour from local midnight, so an offset wrong by one hour lands on
// another day. Nuuk at 02:30Z is 00:30 on 1 December at UTC-2, but would be 23:30 on 30 November
// at UTC-3.
TEST(DateInZone, FollowsRulesThatChangedSince2022) {
    struct Case {
        std::int64_t epochMs;
        const char* zone;
        const char* day;
        const char* why;
    };
    // Each holds by every time-zone database from 2023 on; ICU 72's built-in 2022 data got them wrong.
    const Case cases[] = {
        {1749965400000, "America/Mexico_City", "2025-06-14", "2025-06-15T05:30Z: 23:30, no summer time since 2022"},
        {1686807000000, "America/Mexico_City", "2023-06-14", "2023-06-15T05:30Z: 23:30 at UTC-6"},
        {1686807000000, "America/Ciudad_Juarez", "2023-06-14", "2023-06-15T05:30Z: 23:30 on US summer time"},
        {1688247000000, "Africa/Cairo", "2023-07-02", "2023-07-01T21:30Z: 00:30, summer time again since 2023"},
        {1701397800000, "America/Nuuk", "2023-12-01", "2023-12-01T02:30Z: 00:30 at UTC-2 all winter"},
        {1673782200000, "Pacific/Fiji", "2023-01-15", "2023-01-15T11:30Z: 23:30, no summer time in 2022-23"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dateInZone(c.epochMs, c.zone), c.day) << c.zone << ": " << c.why;
    }
}

// Restores TZ after each case so other tests see the machine's zone.
class AgainstTheCLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            saved_ = tz;
        }
    }
    void TearDown() override {
        // An empty optional means TZ was not set at all, which differs from being set to an empty
        // string, so the two are restored differently.
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library keeps its own copy of the zone rules, and changing the variable alone need
        // not refresh it.
        tzset();
    }

    // The day by the C library's reading of the same zone file, footer rule included.
    static std::string libcDay(std::int64_t epochSeconds) {
        const auto t = static_cast<std::time_t>(epochSeconds);
        std::tm local{};
        localtime_r(&t, &local);
        char text[40]; // room for any int in each field
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        return text;
    }

    std::optional<std::string> saved_;
};

TEST_F(AgainstTheCLibrary, SameDaysAroundLocalMidnightFrom1970To2100) {
    // Zones whose rules changed lately, zones with odd offsets or rules, and the big ones.
    const char* const zones[] = {
        "America/Mexico_City",
        "America/Ciudad_Juarez",
        "Africa/Cairo",
        "Asia/Almaty",
        "America/Nuuk",
        "America/Asuncion",
        "Pacific/Fiji",
        "Asia/Gaza",
        "UTC",
        "Europe/Copenhagen",
        "Europe/London",
        "Europe/Dublin",
        "Europe/Moscow",
        "Europe/Kyiv",
        "America/New_York",
        "America/Los_Angeles",
        "America/Sao_Paulo",
        "America/Santiago",
        "America/Havana",
        "America/St_Johns",
        "America/Scoresbysund",
        "Australia/Sydney",
        "Australia/Lord_Howe",
        "Pacific/Auckland",
        "Pacific/Chatham",
        "Pacific/Apia",
        "Pacific/Kiritimati",
        "Asia/Kolkata",
        "Asia/Kathmandu",
        "Asia/Tehran",
        "Asia/Jerusalem",
        "Africa/Casablanca",
        "Antarctica/Troll",
    };
    constexpr std::int64_t kFrom = 0;                  // 1970-01-01
    constexpr std::int64_t kTo = 4'102'444'800;        // 2100-01-01
    // Each step moves the time of day on by 1 hour and 7 seconds, so about 24 steps go round the
    // clock, at roughly 6,700 instants per zone.
    constexpr std::int64_t kStep = 7 * 86'400 + 3'607; // drifts through the hours of the day
    int probes = 0;
    for (const char* zone : zones) {
        // dateInZone treats an unknown zone as UTC, so without this check a zone missing from the
        // machine's data would be compared under the wrong rules.
        ASSERT_TRUE(isKnownTimeZone(zone)) << zone;
        setenv("TZ", zone, 1);
        tzset();
        // Starting a day in leaves room to step back to the first local midnight without passing
        // kFrom.
        for (std::int64_t t = kFrom + 86'400; t < kTo; t += kStep) {
            const auto now = static_cast<std::time_t>(t);
            std::tm local{};
            localtime_r(&now, &local);
            // Half an hour either side of the local midnight that began this day.
            const std::int64_t midnight = t - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
            for (const std::int64_t probe : {midnight - 1800, midnight + 1800, t}) {
                // ASSERT stops at the first mismatch instead of flooding the log; TearDown still
                // runs and puts TZ back.
                ASSERT_EQ(dateInZone(probe * 1000, zone), libcDay(probe)) << zone << " at " << probe;
                ++probes;
            }
        }
    }
    // Fails if the loops never compared anything, which would otherwise pass silently.
    EXPECT_GT(probes, 0);
}

TEST(DateInZone, KnowsWhichZonesExist) {
    for (const char* zone : {"Europe/Copenhagen", "UTC", "America/Ciudad_Juarez", "America/Nuuk", "Europe/Kyiv",
                             "US/Eastern", "Etc/GMT+5"}) {
        EXPECT_TRUE(isKnownTimeZone(zone)) << zone;
    }
    // "localtime" names the machine's zone, never a profile's; the rest are no zones or reach outside.
    for (const char* zone : {"Not/AZone", "", "localtime", "posixrules", "zone.tab", "../../etc/passwd",
                             "/etc/localtime", "Europe", "europe/copenhagen", "Europe/Copenhagen/", "\xff\xfe"}) {
        EXPECT_FALSE(isKnownTimeZone(zone)) << zone;
    }
}

// The known zone is asked before and after the unknown one, so a zone carried over from the
// previous call would show as the 6th in the middle line, or the 5th in the last.
TEST(DateInZone, UnknownZoneCountsAsUtcAfterAKnownOne) {
    // 2024-03-05T23:30Z: the 6th in Copenhagen, the 5th in UTC.
    constexpr std::int64_t instant = 1709681400000;
    EXPECT_EQ(dateInZone(instant, "Europe/Copenhagen"), "2024-03-06");
    EXPECT_EQ(dateInZone(instant, "Not/AZone"), "2024-03-05");
    EXPECT_EQ(dateInZone(instant, "Europe/Copenhagen"), "2024-03-06");
}

TEST(AddDays, CrossesMonthsYearsAndLeapDays) {
    struct Case {
        const char* day;
        std::int64_t n;
        const char* result;
    };
    // Adding 365 to 2024-03-05 lands on the same date a year later because that year's leap day
    // has already passed. Text that is not a date comes back unchanged.
    const Case cases[] = {
        {"2024-01-31", 1, "2024-02-01"}, {"2024-02-28", 1, "2024-02-29"},   {"2023-02-28", 1, "2023-03-01"},
        {"2023-12-31", 1, "2024-01-01"}, {"2024-01-01", -1, "2023-12-31"},  {"2024-03-01", -1, "2024-02-29"},
        {"2024-03-05", 0, "2024-03-05"}, {"2024-03-05", 365, "2025-03-05"}, {"2024-03-05", -3660, "2014-02-26"},
        {"not a day", 3, "not a day"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addDays(c.day, c.n), c.result) << c.day << " " << c.n;
    }
}

TEST(DayOfWeek, IsoNumbering) {
    struct Case {
        const char* day;
        // Monday is 1 and Sunday 7, which leaves 0 free to mean that the text is not a date.
        int iso;
    };
    const Case cases[] = {{"2024-01-01", 1}, {"2024-01-03", 3}, {"2024-01-06", 6}, {"2024-01-07", 7},
                          {"2023-12-24", 7}, {"1970-01-01", 4}, {"2024-02-29", 4}, {"bad", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(dayOfWeek(c.day), c.iso) << c.day;
    }
}

TEST(DaysBetween, SignedWholeDays) {
    struct Case {
        const char* from;
        const char* to;
        std::int64_t days;
    };
    // The count is to minus from, so going backwards is negative. The 30 March to 1 April row
    // spans the European change to summer time, where local midnights are 47 hours apart, yet
    // still counts 2. An unreadable date gives 0, the same answer as two equal days.
    const Case cases[] = {
        {"2024-01-01", "2024-01-01", 0},  {"2024-01-01", "2023-12-31", -1}, {"2023-12-31", "2024-01-01", 1},
        {"2024-02-01", "2024-03-01", 29}, {"2023-02-01", "2023-03-01", 28}, {"2024-01-01", "2025-01-01", 366},
        {"2024-03-30", "2024-04-01", 2},  {"bad", "2024-01-01", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(daysBetween(c.from, c.to), c.days) << c.from << " → " << c.to;
    }
}

} // namespace
} // namespace wrenfold
