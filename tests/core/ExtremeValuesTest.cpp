// Values at the ends of the 64-bit range, as damaged or hostile data could carry them. Built with
// UndefinedBehaviorSanitizer (make test), any overflow here stops the test.
#include "core/ApplyEntryCommand.h"
#include "core/CalendarDay.h"
#include "core/Duration.h"
#include "core/RecencyScores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/core/EntryFixtures.h"

namespace wrenfold {
namespace {

using namespace testing_support;

// The magnitude of this value is 2^63, one more than kHighest, so negating it or computing 0 -
// kLowest already leaves the 64-bit range. That is why the tables pair it with 0 as well as with
// kHighest.
constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(ExtremeValues, DateInZoneStaysWithinFourDigitYears) {
    struct Case {
        std::int64_t epochMs;
        const char* zone;
        const char* day;
    };
    // Instants outside years 0000 to 9999 are held at the nearest end, which keeps the year at
    // four digits. The zone's offset must not break this: Los Angeles lies behind UTC and is tried
    // at the low end, Kiritimati lies ahead and is tried at the high end. An unknown zone name
    // still gives a day.
    const Case cases[] = {
        {kLowest, "UTC", "0000-01-01"},
        {kHighest, "UTC", "9999-12-31"},
        {kLowest, "America/Los_Angeles", "0000-01-01"},
        {kHighest, "Pacific/Kiritimati", "9999-12-31"},
        {kHighest, "Not/AZone", "9999-12-31"},
        {-62167219200001, "UTC", "0000-01-01"}, // a millisecond before year 0
        {253402300799999, "Europe/Copenhagen", "9999-12-31"},
        {253402300800000, "UTC", "9999-12-31"}, // year 10000
        {4102444800000, "Europe/Copenhagen", "2100-01-01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dateInZone(c.epochMs, c.zone), c.day) << c.epochMs << " " << c.zone;
    }
}

TEST(ExtremeValues, AddDaysStaysWithinFourDigitYears) {
    struct Case {
        const char* day;
        std::int64_t n;
        const char* result;
    };
    // From 0000-01-01 to 9999-12-31 is 25 cycles of 146097 days less one, or 3652424, so those two
    // rows land exactly on the far end without being cut. 3000000 days from 2024 is over 8200
    // years and would pass year 9999, so the result stops at the last day.
    const Case cases[] = {
        {"2024-01-01", kHighest, "9999-12-31"},  {"2024-01-01", kLowest, "0000-01-01"},
        {"9999-12-31", 1, "9999-12-31"},         {"0000-01-01", -1, "0000-01-01"},
        {"2024-01-01", 3'000'000, "9999-12-31"}, {"9999-12-31", kLowest, "0000-01-01"},
        {"0000-01-01", 3'652'424, "9999-12-31"}, {"9999-12-31", -3'652'424, "0000-01-01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addDays(c.day, c.n), c.result) << c.day << " " << c.n;
    }
    // Ties the constant in the last two rows to the calendar's own count of the same span.
    EXPECT_EQ(daysBetween("0000-01-01", "9999-12-31"), 3'652'424);
}

TEST(ExtremeValues, ElapsedTimeNeverWrapsAround) {
    // The third row is one millisecond too long for 64 bits and the first nearly twice too long;
    // both count as kHighest. A start later than now counts as no time, leaving a full minute to
    // wait. In the first row 55808 ms of the current minute have passed, so 60000 - 55808 = 4192
    // remain. Infinite totals have no position within a minute and also give 60000.
    struct Case {
        double accumulated;
        std::int64_t startedAt;
        std::int64_t now;
        double elapsed;
        std::int64_t untilNextMinute;
    };
    // 2^63 ms, as a double, is 9223372036854775808; modulo a minute that is 55808 ms.
    const Case cases[] = {
        {0, kLowest, kHighest, static_cast<double>(kHighest) / 1000.0, 4192},
        {0, kHighest, kLowest, 0, 60000},
        {0, kLowest, 0, static_cast<double>(kHighest) / 1000.0, 4192},
        // 60000 + 2^63 rounds to 2^63 + 59392 as a double: 55200 ms into a minute.
        {60, 0, kHighest, 60 + static_cast<double>(kHighest) / 1000.0, 4800},
        {kInfinity, 0, 1000, kInfinity, 60000},
        {-kInfinity, 0, 1000, -kInfinity, 60000},
    };
    for (const Case& c : cases) {
        TimeEntry entry = makeEntry("a", [&](TimeEntry& e) {
            e.accumulatedSeconds = c.accumulated;
            e.timerStartedAt = c.startedAt;
        });
        EXPECT_EQ(elapsedSeconds(entry, c.now), c.elapsed) << c.startedAt << " → " << c.now;
        EXPECT_EQ(msUntilNextMinute(entry, c.now), c.untilNextMinute) << c.startedAt << " → " << c.now;
    }
    // Only the wait is checked here, because NaN compares unequal even to itself and EXPECT_EQ on
    // the elapsed seconds could not pass.
    TimeEntry unknown = makeEntry("a", [](TimeEntry& e) {
        e.accumulatedSeconds = std::numeric_limits<double>::quiet_NaN();
        e.timerStartedAt = 0;
    });
    EXPECT_EQ(msUntilNextMinute(unknown, 1000), 60000);
}

TEST(ExtremeValues, StoppingCountsTheLongestSpanWithoutWrapping) {
    // The added seconds are 9223372036854775.807 before rounding. Doubles of that size are 2
    // apart, so the nearest one is 9223372036854776, and the exact comparison below relies on it.
    struct Case {
        std::int64_t startedAt;
        std::int64_t now;
        double added;
    };
    const Case cases[] = {
        {kLowest, kHighest, 9'223'372'036'854'776.0}, // 2^64 - 1 ms is held at 2^63 - 1 ms
        {kHighest, kLowest, 0},
        {kLowest, 0, 9'223'372'036'854'776.0},
        {0, kHighest, 9'223'372'036'854'776.0},
    };
    for (const Case& c : cases) {
        const EntryState input({runningEntryStartedAt("a", c.startedAt)});
        CommandContext context;
        context.nowMs = c.now;
        context.timezone = "UTC";
        const CommandResult result = applyEntryCommand(input, StopCommand{"a"}, context);
        // Ends the test when the command is refused, before the changed entry is read.
        ASSERT_TRUE(result.ok);
        // The 600 is the time the fixture entry has already accumulated; stopping adds the span to
        // it rather than replacing it.
        EXPECT_EQ(result.changed.at(0).accumulatedSeconds, 600 + c.added) << c.startedAt << " → " << c.now;
    }
}

TEST(ExtremeValues, StartingTodayAtTheEndsOfTimeGivesAValidDay) {
    // Kiritimati is 14 hours ahead of UTC, so adding its offset to kHighest would overflow. The
    // check asks for a valid date and leaves the exact day to the dateInZone table.
    for (const std::int64_t now : {kLowest, kHighest}) {
        CommandContext context;
        context.nowMs = now;
        context.timezone = "Pacific/Kiritimati";
        StartCommand start;
        start.entryId = "n";
        const CommandResult result = applyEntryCommand(EntryState{}, start, context);
        ASSERT_TRUE(result.ok) << now;
        EXPECT_TRUE(isValidDate(result.changed.at(0).spentDate)) << result.changed.at(0).spentDate;
    }
}

TEST(ExtremeValues, RecencyScoresHoldAtTheEnds) {
    // Each score is a last use plus a bonus for the number of uses, and the sum must stop at the
    // ends. kHighest - 1 plus any real bonus reaches kHighest, while negative counts on kLowest
    // must not push the score below it.
    const std::vector<RecentUse> recent{
        {"p", "highest", kHighest, 50},
        {"p", "lowest", kLowest, kLowest},
        {"p", "negativeUses", kLowest, -5},
        {"p", "manyUses", kHighest - 1, kHighest},
    };
    // This pair has no recent use, so its score comes from the entry's updatedAt alone, and the
    // bonus for one use has no room left to be added.
    const EntryState entries({makeEntry("e", [](TimeEntry& e) {
        e.projectId = "q";
        e.taskId = "latest";
        e.updatedAt = kHighest;
    })});
    const auto scores = recencyScores(recent, entries);
    EXPECT_EQ(scores.at("p:highest"), kHighest);
    EXPECT_EQ(scores.at("p:lowest"), kLowest);
    EXPECT_EQ(scores.at("p:negativeUses"), kLowest);
    EXPECT_EQ(scores.at("p:manyUses"), kHighest);
    EXPECT_EQ(scores.at("q:latest"), kHighest);
}

} // namespace
} // namespace wrenfold
