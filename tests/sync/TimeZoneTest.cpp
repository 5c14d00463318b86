/*
 * Sets the TZ environment variable to one value after another and checks the zone name
 * detectTimeZone returns for each. Names of known zones come back bare, without a leading colon or
 * zoneinfo directory, while rule strings, unknown names and an empty value give UTC.
 */
#include "sync/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace wrenfold {
namespace {

// Restores TZ after each case so other tests see the machine's zone.
class TimeZoneFromEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        // Stays empty when TZ was unset, which lets TearDown tell that apart from TZ set to an
        // empty string.
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
    }
    std::optional<std::string> saved_;
};

TEST_F(TimeZoneFromEnvironment, GivesTheIanaNameOrUtc) {
    struct Case {
        const char* tz;
        const char* expected;
    };
    const Case cases[] = {
        {"Asia/Tokyo", "Asia/Tokyo"},
        {":Europe/Paris", "Europe/Paris"},
        {"America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
        // Known to the system's database though not to ICU's 2022 copy.
        {"America/Ciudad_Juarez", "America/Ciudad_Juarez"},
        {"/usr/share/zoneinfo/Europe/Oslo", "Europe/Oslo"},
        {":/usr/share/zoneinfo/posix/Asia/Tokyo", "Asia/Tokyo"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "UTC"},
        {"localtime", "UTC"},
        {"Nowhere/Bogus", "UTC"},
        {"", "UTC"},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1);
        EXPECT_EQ(detectTimeZone(), c.expected) << "TZ=" << c.tz;
    }
}

TEST_F(TimeZoneFromEnvironment, FollowsAChangeWhileRunning) {
    setenv("TZ", "Asia/Tokyo", 1);
    ASSERT_EQ(detectTimeZone(), "Asia/Tokyo");
    // The zone has already been asked for once, so an answer cached from the first call would fail
    // below.
    setenv("TZ", "Australia/Sydney", 1);
    EXPECT_EQ(detectTimeZone(), "Australia/Sydney");
}

} // namespace
} // namespace wrenfold
