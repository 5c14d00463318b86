#include "core/CalendarDay.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

TEST(IsValidDate, OnlyExactRealDays)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"2024-02-29", true},  {"2023-02-28", true},  {"2000-02-29", true},   {"0001-01-01", true},
        {"9999-12-31", true},  {"2023-02-29", false}, {"1900-02-29", false},  {"2024-13-01", false},
        {"2024-00-10", false}, {"2024-01-00", false}, {"2024-04-31", false},  {"2024-02-30", false},
        {"2024-2-3", false},   {"2024-02-3", false},  {"24-02-03", false},    {"2024/02/03", false},
        {"2024-02-03 ", false}, {" 2024-02-03", false}, {"2024-02-03T00:00", false}, {"", false},
        {"２０２４-02-03", false}, {"2024-0a-03", false}, {"+2024-02-03", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidDate(c.text), c.valid) << c.text;
    }
}

TEST(DateInZone, ReckonsTheDayInTheZone)
{
    struct Case {
        std::int64_t epochMs;
        const char* zone;
        const char* day;
    };
    // 2024-03-05T22:30:00Z
    constexpr std::int64_t lateEvening = 1709677800000;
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

TEST(DateInZone, KnowsWhichZonesExist)
{
    EXPECT_TRUE(isKnownTimeZone("Europe/Copenhagen"));
    EXPECT_TRUE(isKnownTimeZone("UTC"));
    EXPECT_FALSE(isKnownTimeZone("Not/AZone"));
    EXPECT_FALSE(isKnownTimeZone(""));
}

TEST(AddDays, CrossesMonthsYearsAndLeapDays)
{
    struct Case {
        const char* day;
        std::int64_t n;
        const char* result;
    };
    const Case cases[] = {
        {"2024-01-31", 1, "2024-02-01"},  {"2024-02-28", 1, "2024-02-29"}, {"2023-02-28", 1, "2023-03-01"},
        {"2023-12-31", 1, "2024-01-01"},  {"2024-01-01", -1, "2023-12-31"}, {"2024-03-01", -1, "2024-02-29"},
        {"2024-03-05", 0, "2024-03-05"},  {"2024-03-05", 365, "2025-03-05"}, {"2024-03-05", -3660, "2014-02-26"},
        {"not a day", 3, "not a day"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addDays(c.day, c.n), c.result) << c.day << " " << c.n;
    }
}

TEST(DayOfWeek, IsoNumbering)
{
    struct Case {
        const char* day;
        int iso;
    };
    const Case cases[] = {{"2024-01-01", 1}, {"2024-01-03", 3}, {"2024-01-06", 6}, {"2024-01-07", 7},
                          {"2023-12-24", 7}, {"1970-01-01", 4}, {"2024-02-29", 4}, {"bad", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(dayOfWeek(c.day), c.iso) << c.day;
    }
}

TEST(DaysBetween, SignedWholeDays)
{
    struct Case {
        const char* from;
        const char* to;
        std::int64_t days;
    };
    const Case cases[] = {
        {"2024-01-01", "2024-01-01", 0},   {"2024-01-01", "2023-12-31", -1}, {"2023-12-31", "2024-01-01", 1},
        {"2024-02-01", "2024-03-01", 29},  {"2023-02-01", "2023-03-01", 28}, {"2024-01-01", "2025-01-01", 366},
        {"2024-03-30", "2024-04-01", 2},   {"bad", "2024-01-01", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(daysBetween(c.from, c.to), c.days) << c.from << " → " << c.to;
    }
}

} // namespace
} // namespace wrenfold
