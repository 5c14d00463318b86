/*
 * Covers the arithmetic and text forms of tracked time: seconds elapsed on an entry, the total of
 * a day, the wait until the displayed minute changes, formatting, and parsing of typed durations.
 * Time is passed in as milliseconds while accumulated amounts are seconds, so the running span is
 * divided by 1000 before it is added. Formatting cuts to whole minutes, and the wait is measured
 * to the next such minute. Parsing cases are grouped by notation and run through one parameterised
 * test, with an empty optional meaning the text was refused.
 */
#include "core/Duration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace wrenfold {
namespace {

// Sets just the three members that these calculations are tested on and leaves the rest at their
// defaults. A start time without a deletion time makes a running entry.
TimeEntry entryWith(double accumulated, std::optional<std::int64_t> startedAt,
                    std::optional<std::int64_t> deletedAt = {}) {
    TimeEntry e;
    e.accumulatedSeconds = accumulated;
    e.timerStartedAt = startedAt;
    e.deletedAt = deletedAt;
    return e;
}

TEST(ElapsedSeconds, CountsTheRunningSpanAsAFraction) {
    struct Case {
        double accumulated;
        std::optional<std::int64_t> startedAt;
        std::int64_t now;
        double expected;
    };
    // In the second row 11,500 - 10,000 is 1,500 ms, so 1.5 s joins the 120 already accumulated.
    // The first row has no start, so its large clock value adds nothing.
    const Case cases[] = {
        {120, std::nullopt, 99999, 120},
        {120, 10'000, 11'500, 121.5},
        {0, 10'000, 10'000, 0},
        {30, 10'000, 9'000, 30}, // a clock step back counts nothing
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(elapsedSeconds(entryWith(c.accumulated, c.startedAt), c.now), c.expected);
    }
}

TEST(DayTotalSeconds, SkipsDeletedEntries) {
    // The second entry has run for 2,500 ms by 3,500 and counts as 102.5. The last one has a start
    // time as well but is deleted, so neither its 7 seconds nor its running span may reach the
    // total.
    const std::vector<TimeEntry> entries{
        entryWith(60, std::nullopt),
        entryWith(100, 1'000, std::nullopt),
        entryWith(5000, std::nullopt, 123),
        entryWith(7, 1'000, 456),
    };
    EXPECT_DOUBLE_EQ(dayTotalSeconds(entries, 3'500), 60 + 102.5);
    EXPECT_DOUBLE_EQ(dayTotalSeconds({}, 3'500), 0);
}

TEST(MsUntilNextMinute, CountsToTheNextShownMinute) {
    struct Case {
        double accumulated;
        std::int64_t startedAt;
        std::int64_t now;
        std::int64_t expected;
    };
    // With 59 s accumulated and 500 ms running, 59.5 s are on the clock and 500 ms remain. Exactly
    // on a minute the answer is a full 60,000 and not 0, since a zero wait would make a timer fire
    // again at once. One millisecond later it is 59,999.
    const Case cases[] = {
        {59, 10'000, 10'500, 500},   {0, 10'000, 10'000, 60'000}, {0, 10'000, 70'000, 60'000},
        {0, 10'000, 70'001, 59'999}, {30, 10'000, 5'000, 30'000}, // started in the future: nothing runs yet
        {0.5, 0, 0, 59'500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(msUntilNextMinute(entryWith(c.accumulated, c.startedAt), c.now), c.expected)
            << c.accumulated << " " << c.startedAt << " " << c.now;
    }
}

TEST(MsUntilNextMinute, StoppedOrDeletedEntryNeverTicks) {
    EXPECT_EQ(msUntilNextMinute(entryWith(59, std::nullopt), 1000), std::nullopt);
    // Zero is a real start time here, so this entry would tick if it were not for its deletion
    // time.
    EXPECT_EQ(msUntilNextMinute(entryWith(59, 0, 5), 1000), std::nullopt);
}

TEST(FormatDuration, WorksFromWholeMinutes) {
    struct Case {
        double seconds;
        const char* hhmm;
        const char* decimal;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Both formats start from the minute count after the seconds are dropped. So 90 s is 1 minute
    // and 1/60 gives "0.02", where 90/3600 would be 0.025; 5459.9 s is 90 minutes and gives
    // "1.50", not "1.52". Hours do not wrap at 24, and negative amounts, NaN and negative infinity
    // are shown as zero.
    const Case cases[] = {
        {0, "0:00", "0.00"},
        {59, "0:00", "0.00"},
        {60, "0:01", "0.02"},
        {90, "0:01", "0.02"},
        {3599, "0:59", "0.98"},
        {5400, "1:30", "1.50"},
        {5459.9, "1:30", "1.50"},
        {36000, "10:00", "10.00"},
        {90000, "25:00", "25.00"},
        {600, "0:10", "0.17"},
        {1800, "0:30", "0.50"},
        {-30, "0:00", "0.00"},
        {std::nan(""), "0:00", "0.00"},
        {-infinity, "0:00", "0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatDuration(c.seconds, DurationFormat::HoursMinutes), c.hhmm) << c.seconds;
        EXPECT_EQ(formatDuration(c.seconds, DurationFormat::Decimal), c.decimal) << c.seconds;
    }
    EXPECT_EQ(formatDuration(5400), "1:30") << "hh_mm is the default";
}

TEST(FormatDuration, FormatNames) {
    EXPECT_EQ(durationFormatFromName("decimal"), DurationFormat::Decimal);
    EXPECT_EQ(durationFormatFromName("hh_mm"), DurationFormat::HoursMinutes);
    // An empty or unknown name falls back to hours and minutes instead of failing, the same format
    // that is used when no argument is given.
    EXPECT_EQ(durationFormatFromName(""), DurationFormat::HoursMinutes);
    EXPECT_EQ(durationFormatFromName("fortnights"), DurationFormat::HoursMinutes);
}

struct ParseCase {
    const char* text;
    std::optional<std::int64_t> seconds;
};

// Empty fixture that lets the suites below share one test body, while each suite name still tells
// which notation failed.
class ParseDuration : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseDuration, ReadsTypedText) {
    EXPECT_EQ(parseDuration(GetParam().text), GetParam().seconds) << '"' << GetParam().text << '"';
}

constexpr std::optional<std::int64_t> kNothing = std::nullopt;

// Minutes take one or two digits and must stay below 60: "10:5" is 36,000 + 300 = 36,300, but
// "1:059" is refused for its third digit although 59 would be in range. Both sides of the colon
// are required.
INSTANTIATE_TEST_SUITE_P(HoursAndMinutes, ParseDuration,
                         testing::Values(ParseCase{"1:30", 5400}, ParseCase{"0:05", 300}, ParseCase{"10:5", 36300},
                                         ParseCase{"1:60", kNothing}, ParseCase{"1:059", kNothing},
                                         ParseCase{":30", kNothing}, ParseCase{"1:", kNothing},
                                         ParseCase{"100:00", 360000}));

// A bare whole number is read as hours up to 24 and as minutes from 25 on, so "24" is 86,400 s and
// "25" only 1,500 s. Leading zeros do not change the value.
INSTANTIATE_TEST_SUITE_P(WholeNumbers, ParseDuration,
                         testing::Values(ParseCase{"2", 7200}, ParseCase{"24", 86400}, ParseCase{"25", 1500},
                                         ParseCase{"90", 5400}, ParseCase{"0", 0}, ParseCase{"  3  ", 10800},
                                         ParseCase{"007", 25200}));

// A point or a comma may separate the fraction, once, and digits may be absent on one side but not
// both. The result is whole seconds: 0.0001 h is 0.36 s and becomes 0, which is still a successful
// parse.
INSTANTIATE_TEST_SUITE_P(DecimalHours, ParseDuration,
                         testing::Values(ParseCase{"1.5", 5400}, ParseCase{".25", 900}, ParseCase{"1,5", 5400},
                                         ParseCase{"2.", 7200}, ParseCase{"1,5,0", kNothing},
                                         ParseCase{"1.5.0", kNothing}, ParseCase{".", kNothing}, ParseCase{"0.0001", 0},
                                         ParseCase{"0.1", 360}));

// With a unit the number is stricter than without: "2." and ".25" pass as bare decimals, but "1.h"
// and ".5h" are refused. Minutes after the hours may omit their unit and must be below 60, so "1h
// 90m" fails.
INSTANTIATE_TEST_SUITE_P(HoursWithUnit, ParseDuration,
                         testing::Values(ParseCase{"2h", 7200}, ParseCase{"1.5h", 5400}, ParseCase{"1,5h", 5400},
                                         ParseCase{"1h30", 5400}, ParseCase{"1h 30m", 5400},
                                         ParseCase{"2 hours 15 minutes", 8100}, ParseCase{"1hrs 5 min", 3900},
                                         ParseCase{"1HR", 3600}, ParseCase{"1 hour", 3600}, ParseCase{"1h60", kNothing},
                                         ParseCase{"1h 90m", kNothing}, ParseCase{"1.h", kNothing},
                                         ParseCase{".5h", kNothing}, ParseCase{"1h30s", kNothing},
                                         ParseCase{"h", kNothing}, ParseCase{"1hours30mins", 5400}));

// Minutes standing alone may exceed 59, but they take no fraction.
INSTANTIATE_TEST_SUITE_P(MinutesWithUnit, ParseDuration,
                         testing::Values(ParseCase{"90m", 5400}, ParseCase{"45 min", 2700}, ParseCase{"5 minutes", 300},
                                         ParseCase{"5 Mins", 300}, ParseCase{"1.5m", kNothing},
                                         ParseCase{"m", kNothing}));

// The same spaces as typed amounts: no-break, narrow no-break, ideographic, the byte-order mark.
INSTANTIATE_TEST_SUITE_P(UnicodeSpaces, ParseDuration,
                         testing::Values(ParseCase{"\u00A01:30", 5400}, ParseCase{"1:30\u00A0", 5400},
                                         ParseCase{"\u202F2\u3000", 7200}, ParseCase{"\uFEFF90m", 5400},
                                         ParseCase{"\u2009 1,5 \u2009", 5400},
                                         ParseCase{"1\u00A0h\u00A030\u00A0min", 5400}, ParseCase{"45\u202Fmin", 2700},
                                         ParseCase{"\u00A0", kNothing}, ParseCase{"1\u00A030", kNothing}));

// A space does not stand in for the colon, and a sign is refused instead of giving a negative
// duration. The long digit string must end as a refusal, not as an overflowed number.
INSTANTIATE_TEST_SUITE_P(Nonsense, ParseDuration,
                         testing::Values(ParseCase{"", kNothing}, ParseCase{"   ", kNothing},
                                         ParseCase{"abc", kNothing}, ParseCase{"-1", kNothing},
                                         ParseCase{"-1:30", kNothing}, ParseCase{"1 30", kNothing},
                                         ParseCase{"2d", kNothing}, ParseCase{"1:30h", kNothing},
                                         ParseCase{"99999999999999999999999999999", kNothing}));

} // namespace
} // namespace wrenfold
