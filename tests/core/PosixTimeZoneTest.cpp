#include "core/PosixTimeZone.h"

#include <gtest/gtest.h>

#include <string>

namespace wrenfold {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_seconds;

TEST(PosixTimeZone, ChangesAtTheRuleTimes) {
    struct Case {
        const char* rule;
        std::int64_t instant; // epoch seconds
        seconds offset;
    };
    const Case cases[] = {
        // New York 2024: summer time 2024-03-10 07:00Z to 2024-11-03 06:00Z.
        {"EST5EDT,M3.2.0,M11.1.0", 1710054000 - 1, -hours{5}},
        {"EST5EDT,M3.2.0,M11.1.0", 1710054000, -hours{4}},
        {"EST5EDT,M3.2.0,M11.1.0", 1730613600 - 1, -hours{4}},
        {"EST5EDT,M3.2.0,M11.1.0", 1730613600, -hours{5}},
        // Sydney 2024, summer over the new year: ends 2024-04-06 16:00Z, starts 2024-10-05 16:00Z.
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1712419200 - 1, hours{11}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1712419200, hours{10}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1728144000 - 1, hours{10}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1728144000, hours{11}},
        // Nuuk 2050: a rule time before midnight (-1): 2050-03-27 01:00Z to 2050-10-30 01:00Z.
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2531955600 - 1, -hours{2}},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2531955600, -hours{1}},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2550704400 - 1, -hours{1}},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2550704400, -hours{2}},
        // Dublin: summer is standard time and winter the "daylight" one, an hour behind.
        {"IST-1GMT0,M10.5.0,M3.5.0/1", 2531955600 - 1, hours{0}},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", 2531955600, hours{1}},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", 2550704400 - 1, hours{1}},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", 2550704400, hours{0}},
        // Rule times past a day: the fourth Thursday at 50:00 is the Saturday at 02:00.
        // 2050: 2050-03-26 00:00Z to 2050-10-28 23:00Z.
        {"EET-2EEST,M3.4.4/50,M10.4.4/50", 2531865600 - 1, hours{2}},
        {"EET-2EEST,M3.4.4/50,M10.4.4/50", 2531865600, hours{3}},
        {"EET-2EEST,M3.4.4/50,M10.4.4/50", 2550610800 - 1, hours{3}},
        {"EET-2EEST,M3.4.4/50,M10.4.4/50", 2550610800, hours{2}},
        // Summer time all year round.
        {"EST5EDT,0/0,J365/25", 1704067200, -hours{4}},
        {"EST5EDT,0/0,J365/25", 1719792000, -hours{4}},
        {"EST5EDT,0/0,J365/25", 1735689600 - 1, -hours{4}},
        // Without a rule: the United States' one.
        {"EST5EDT", 1710054000 - 1, -hours{5}},
        {"EST5EDT", 1710054000, -hours{4}},
        // Fixed offsets, with minutes and either sign.
        {"<+0545>-5:45", 1700000000, hours{5} + minutes{45}},
        {"NST3:30", 1700000000, -(hours{3} + minutes{30})},
        {"UTC0", 1700000000, hours{0}},
        {"<-00>0", 1700000000, hours{0}},
    };
    for (const Case& c : cases) {
        const auto zone = PosixTimeZone::parse(c.rule);
        ASSERT_TRUE(zone.has_value()) << c.rule;
        EXPECT_EQ(zone->utcOffset(sys_seconds{seconds{c.instant}}), c.offset) << c.rule << " at " << c.instant;
    }
}

TEST(PosixTimeZone, DayNumbersCountFebruary29OnlyWithoutJ) {
    // J60 is always 1 March; 59 (from zero) is 29 February in a leap year.
    const auto julian = PosixTimeZone::parse("AAA0BBB,J60/0,J300/0");
    const auto zeroBased = PosixTimeZone::parse("AAA0BBB,59/0,300/0");
    ASSERT_TRUE(julian && zeroBased);
    const sys_seconds feb29{seconds{1709164800}}; // 2024-02-29T00:00Z
    const sys_seconds mar1{seconds{1709251200}};  // 2024-03-01T00:00Z
    EXPECT_EQ(julian->utcOffset(feb29), hours{0});
    EXPECT_EQ(julian->utcOffset(mar1), hours{1});
    EXPECT_EQ(zeroBased->utcOffset(feb29 - seconds{1}), hours{0});
    EXPECT_EQ(zeroBased->utcOffset(feb29), hours{1});
}

TEST(PosixTimeZone, RefusesWhatIsNoRule) {
    for (const char* text : {"", "CET", "C-1", "<>1", "<ab", "CET-25", "UTC0x", "CET-1CEST,M3.5.0",
                             "CET-1CEST,M13.5.0,M10.5.0", "CET-1CEST,M3.6.0,M10.5.0", "CET-1CEST,M3.5.7,M10.5.0",
                             "CET-1CEST,M3.0.0,M10.5.0", "CET-1CEST,J0,J100", "CET-1CEST,366,100",
                             "EST5EDT,M3.2.0/168,M11.1.0", "EST5EDT,M3.2.0/2:60,M11.1.0", "CET-1CEST;M3.5.0,M10.5.0"}) {
        EXPECT_FALSE(PosixTimeZone::parse(text).has_value()) << '"' << text << '"';
    }
}

TEST(PosixTimeZone, ExtremeInstantsStayDefined) {
    const auto zone = PosixTimeZone::parse("CET-1CEST,M3.5.0,M10.5.0/3");
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->utcOffset(sys_seconds::min()), hours{1});
    EXPECT_EQ(zone->utcOffset(sys_seconds::max()), hours{1});
}

} // namespace
} // namespace wrenfold
