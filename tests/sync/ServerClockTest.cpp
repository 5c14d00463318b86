/*
 * Feeds hand-picked time exchanges to a ServerClock and checks the offset it derives and the times
 * it then reports. An exchange is a send time, a receive time and the server's time; usable ones
 * become samples, and the median of the latest five is the offset added to local time. Each test
 * builds a FakeScheduler first, because the clock takes its local time from it.
 */
#include "sync/ServerClock.h"
#include "tests/support/FakeScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace wrenfold {
namespace {

struct OffsetCase {
    const char* name;
    std::vector<double> offsets; // each added as an instant exchange
    double expected;
};

class ServerClockOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ServerClockOffset, IsTheMedianOfTheLastFiveSamples) {
    test::FakeScheduler local(0);
    ServerClock clock(local);
    // Equal send and receive times put the midpoint at 5000, so the sample is exactly the given
    // offset.
    for (double offset : GetParam().offsets) clock.addSample(5000, 5000, 5000 + offset);
    EXPECT_DOUBLE_EQ(clock.offsetMs(), GetParam().expected);
}

// An even count averages the middle two: 80 and 100 give 90. Keeping all six samples in
// sixthDropsFirst would give 2.5, as would keeping only four in fiveKept.
INSTANTIATE_TEST_SUITE_P(Cases, ServerClockOffset,
                         ::testing::Values(OffsetCase{"none", {}, 0}, OffsetCase{"odd", {120, -40, 80}, 80},
                                           OffsetCase{"even", {120, -40, 80, 100}, 90},
                                           OffsetCase{"sixthDropsFirst", {-1000, 1, 2, 3, 4, 5}, 3},
                                           OffsetCase{"fiveKept", {-1000, 1, 2, 3, 4}, 2}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ServerClock, SampleIsServerTimeAgainstTheExchangeMidpoint) {
    test::FakeScheduler local(0);
    ServerClock clock(local);
    // The midpoint of 1000 and 1100 is 1050, and 2050 - 1050 = 1000.
    clock.addSample(1000, 1100, 2050);
    EXPECT_DOUBLE_EQ(clock.offsetMs(), 1000);
}

TEST(ServerClock, DiscardsSlowBackwardsAndNonFiniteExchanges) {
    struct Case {
        double sentAt, receivedAt, serverTime;
        bool kept;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A round trip of 2000 is the longest one kept.
    const Case cases[] = {
        {0, 2000, 10'000, true}, {0, 2001, 10'000, false}, {100, 99, 10'000, false},
        {0, 0, nan, false},      {0, 0, inf, false},       {nan, 0, 10'000, false},
    };
    for (const auto& c : cases) {
        test::FakeScheduler local(0);
        ServerClock clock(local);
        clock.addSample(c.sentAt, c.receivedAt, c.serverTime);
        EXPECT_EQ(clock.samples().size(), c.kept ? 1u : 0u) << c.sentAt << " " << c.receivedAt << " " << c.serverTime;
    }
}

TEST(ServerClock, NowIsLocalTimePlusOffsetRounded) {
    test::FakeScheduler local(1'000'000);
    ServerClock clock(local);
    EXPECT_EQ(clock.now(), 1'000'000);
    clock.addSample(0, 1, 250.0); // offset 249.5
    // 1,000,249.5 rounds up; an explicit argument replaces the scheduler's time but gets the same
    // offset.
    EXPECT_EQ(clock.now(), 1'000'250);
    EXPECT_EQ(clock.now(2'000'000), 2'000'250);
    local.advance(10);
    EXPECT_EQ(clock.now(), 1'000'260);
}

} // namespace
} // namespace wrenfold
