/*
 * Checks the English labels built for calendar days given as year-month-day text. A table in most
 * tests pairs a day, and where needed a reference day, with the exact label expected, and a loop
 * compares them. The reference is passed in by the caller, so no expectation depends on the date
 * the tests run. The last test covers text that is not a valid day, which comes back unchanged as
 * its own label.
 */
#include "core/DayLabels.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

TEST(WeekdayName, ShortEnglishNames) {
    const char* const week[][2] = {{"2024-01-01", "Mon"}, {"2024-01-02", "Tue"}, {"2024-01-03", "Wed"},
                                   {"2024-01-04", "Thu"}, {"2024-01-05", "Fri"}, {"2024-01-06", "Sat"},
                                   {"2024-01-07", "Sun"}};
    for (const auto& [day, name] : week) {
        EXPECT_EQ(weekdayName(day), name) << day;
    }
}

TEST(ShortDateLabel, DayMonthAndYearWhenItDiffers) {
    struct Case {
        const char* day;
        std::optional<std::string_view> reference;
        const char* label;
    };
    // The year is added only when a reference is given and its year differs: 2023-01-05 against
    // 2024-01-05 gets "2023", while 2024-12-31 against 2024-01-01 does not, although they are 365
    // days apart.
    const Case cases[] = {
        {"2024-01-05", std::nullopt, "5 Jan"},      {"2024-01-05", "2024-06-30", "5 Jan"},
        {"2023-01-05", "2024-01-05", "5 Jan 2023"}, {"2024-12-31", "2024-01-01", "31 Dec"},
        {"2024-02-10", std::nullopt, "10 Feb"},     {"2024-03-01", std::nullopt, "1 Mar"},
        {"2024-04-01", std::nullopt, "1 Apr"},      {"2024-05-01", std::nullopt, "1 May"},
        {"2024-06-01", std::nullopt, "1 Jun"},      {"2024-07-01", std::nullopt, "1 Jul"},
        {"2024-08-01", std::nullopt, "1 Aug"},      {"2024-09-01", std::nullopt, "1 Sep"},
        {"2024-10-01", std::nullopt, "1 Oct"},      {"2024-11-01", std::nullopt, "1 Nov"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortDateLabel(c.day, c.reference), c.label) << c.day;
    }
}

TEST(NearDateLabel, WeekdayWithinSixDays) {
    struct Case {
        const char* day;
        const char* reference;
        const char* label;
    };
    // Beyond six days a bare weekday would be ambiguous: 2024-01-03 is a Wednesday like the
    // reference 2024-01-10, so it is dated. Distance is counted in days across the year end, so
    // 2023-12-28 is five days before 2024-01-02 and stays "Thu".
    const Case cases[] = {
        {"2024-01-10", "2024-01-10", "Wed"},         {"2024-01-04", "2024-01-10", "Thu"}, // 6 days back
        {"2024-01-03", "2024-01-10", "3 Jan"},                                            // 7 days back
        {"2024-01-16", "2024-01-10", "Tue"},                                              // 6 days ahead
        {"2024-01-17", "2024-01-10", "17 Jan"},      {"2023-12-28", "2024-01-02", "Thu"},
        {"2023-12-20", "2024-01-02", "20 Dec 2023"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearDateLabel(c.day, c.reference), c.label) << c.day;
    }
}

TEST(DayLabel, NamesNearDaysAndDatesTheRest) {
    struct Case {
        const char* day;
        const char* today;
        const char* label;
    };
    // February 2024 has 29 days, so from the 28th the 29th is "Tomorrow" and 1 March, two days
    // off, gets weekday and date.
    const Case cases[] = {
        {"2024-01-01", "2024-01-01", "Today"},     {"2023-12-31", "2024-01-01", "Yesterday"},
        {"2024-01-02", "2024-01-01", "Tomorrow"},  {"2023-12-24", "2024-01-01", "Sun 24 Dec 2023"},
        {"2024-01-05", "2024-01-01", "Fri 5 Jan"}, {"2023-12-30", "2024-01-01", "Sat 30 Dec 2023"},
        {"2024-03-01", "2024-02-28", "Fri 1 Mar"}, {"2024-02-29", "2024-02-28", "Tomorrow"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dayLabel(c.day, c.today), c.label) << c.day << " " << c.today;
    }
}

TEST(TimerTitlePrefix, EmptyForTodayElseNearLabelAndSpace) {
    struct Case {
        const char* spentDate;
        const char* today;
        const char* prefix;
    };
    // The trailing space belongs to the prefix, so a title can follow directly; for today there is
    // neither label nor space.
    const Case cases[] = {
        {"2024-01-10", "2024-01-10", ""},       {"2024-01-09", "2024-01-10", "Tue "},
        {"2024-01-01", "2024-01-10", "1 Jan "}, {"2023-12-01", "2024-01-10", "1 Dec 2023 "},
        {"2024-01-11", "2024-01-10", "Thu "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timerTitlePrefix(c.spentDate, c.today), c.prefix) << c.spentDate;
    }
}

TEST(DayLabels, InvalidDayIsLabelledWithItsText) {
    // Unpadded months and days are refused, as is a well-formed date that does not exist, such as
    // 30 February.
    EXPECT_EQ(weekdayName("someday"), "someday");
    EXPECT_EQ(shortDateLabel("2024-2-3"), "2024-2-3");
    EXPECT_EQ(dayLabel("2024-02-30", "2024-02-28"), "2024-02-30");
    EXPECT_EQ(nearDateLabel("x", "2024-02-28"), "x");
}

} // namespace
} // namespace wrenfold
