/*
 * Pins down how a running timer becomes a tray title, how long to wait before computing it again,
 * and which tray changes follow. The title and wait functions get the current time as an argument,
 * so the tests need neither a real clock nor sleeping. TitleTracker, in contrast, remembers the
 * last title and returns a change only when the new one differs.
 */
#include "shell/title/TitleText.h"
#include "shell/title/TitleTracker.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;

// Builds a timer from its age at kNow; a negative agoMs puts the start in the future.
RunningTimer timerStartedAgo(double agoMs, double accumulatedSeconds = 0, bool decimal = false, std::string prefix = "",
                             double offsetMs = 0) {
    return {accumulatedSeconds, static_cast<double>(kNow) - agoMs, offsetMs, std::move(prefix), decimal};
}

struct TitleCase {
    const char* what;
    RunningTimer timer;
    const char* title;
};

TEST(TitleText, TitleOfARunningTimer) {
    // Elapsed time is now minus start plus offset, taken as zero when negative, plus the
    // accumulated seconds. So 61 s with a 60 s offset is 121 s, "0:02", while 30 s with a -60 s
    // offset leaves just the accumulated 120 s. Decimal titles drop the seconds before dividing:
    // 59.999 s is 0 minutes and gives "0.00", although 59.999 / 3600 would round to 0.02. The
    // title expected for 1e300 is the one that 1e15 seconds gives.
    const TitleCase cases[] = {
        {"61 s elapsed", timerStartedAgo(61'000), "0:01"},
        {"hours are not limited to two digits", timerStartedAgo(0, 90'000), "25:00"},
        {"hours and minutes", timerStartedAgo(0, 12 * 3600 + 30 * 60 + 59), "12:30"},
        {"decimal 90 minutes", timerStartedAgo(0, 5400, true), "1.50"},
        {"decimal one minute", timerStartedAgo(60'000, 0, true), "0.02"},
        {"decimal zero", timerStartedAgo(59'999, 0, true), "0.00"},
        {"start in the future counts as not started", timerStartedAgo(-3'600'000, 600), "0:10"},
        {"offset +60000 adds one minute", timerStartedAgo(61'000, 0, false, "", 60'000), "0:02"},
        {"negative offset moves the start into the future", timerStartedAgo(30'000, 120, false, "", -60'000), "0:02"},
        {"prefix goes in front", timerStartedAgo(0, 83 * 60, false, "Mon "), "Mon 1:23"},
        {"fractional members", timerStartedAgo(59'999.5, 0.25), "0:01"},
        {"absurdly large totals stay defined", timerStartedAgo(0, 1e300), "277777777777:46"},
    };
    for (const auto& c : cases) EXPECT_EQ(timerTitle(c.timer, kNow), std::optional<std::string>(c.title)) << c.what;
}

TEST(TitleText, NoTimerHasNoTitleAndWaitsAnHour) {
    EXPECT_EQ(timerTitle(std::nullopt, kNow), std::nullopt);
    EXPECT_EQ(titleWaitMs(std::nullopt, kNow), 3'600'000);
}

TEST(TitleText, WaitIsCappedAndEndsJustPastTheMinute) {
    struct Case {
        double elapsedMs;
        std::int64_t wait;
    };
    // The wait is the time to the next full minute, at most 15,000 ms, plus 20 ms: 50,000 ms
    // elapsed leaves 10,000, so 10,020.
    const Case cases[] = {
        {61'000, 15'020},  // 59 s to go: capped
        {50'000, 10'020},  // 10 s to the minute
        {120'000, 15'020}, // the minute just turned
        {119'999.5, 20},   // half a millisecond to go: fraction dropped
        {-5'000, 15'020},  // not started yet
    };
    for (const auto& c : cases) EXPECT_EQ(titleWaitMs(timerStartedAgo(c.elapsedMs), kNow), c.wait) << c.elapsedMs;
}

// Walks the updater's schedule in virtual time: the title turns 0:02 exactly 20 ms after
// 120 s of elapsed time, never earlier, and no wait is longer than 15.02 s.
TEST(TitleText, ScheduleTurnsTheMinuteTwentyMillisecondsLate) {
    const RunningTimer timer = timerStartedAgo(61'000);
    const auto startMs = static_cast<std::int64_t>(timer.startedAtMs);
    std::int64_t now = kNow;
    int wakeUps = 0;
    // Elapsed time goes 61,000, 76,020, 91,040, 106,060; the last wait is 13,940 + 20, ending at
    // 120,020 after four wake-ups.
    while (timerTitle(timer, now) == std::optional<std::string>("0:01")) {
        const auto wait = titleWaitMs(timer, now);
        EXPECT_LE(wait, 15'020);
        now += wait;
        // Ends the test if the waits stop moving the time forward, which would otherwise loop
        // forever.
        ASSERT_LT(++wakeUps, 10);
    }
    EXPECT_EQ(timerTitle(timer, now), std::optional<std::string>("0:02"));
    EXPECT_EQ(now - startMs, 120'020);
    EXPECT_EQ(wakeUps, 4);
}

TEST(TitleText, ToolTip) {
    EXPECT_EQ(trayToolTip(std::nullopt), "No timer running");
    EXPECT_EQ(trayToolTip(std::string("Mon 0:42")), "Timer running · Mon 0:42");
}

TEST(TitleTracker, AppliesOnlyChangedTitles) {
    TitleTracker tracker;
    EXPECT_FALSE(tracker.update(std::nullopt)) << "the tray starts without a title";

    auto first = tracker.update(std::string("0:42"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->running, std::optional<bool>(true));
    EXPECT_EQ(first->title, std::optional<std::string>("0:42"));
    EXPECT_EQ(first->toolTip, "Timer running · 0:42");

    EXPECT_FALSE(tracker.update(std::string("0:42"))) << "same title, no tray call";

    auto next = tracker.update(std::string("0:43"));
    ASSERT_TRUE(next);
    // An empty running means no change to the icon, whereas an empty title, as in the cleared case
    // below, means that there is no title.
    EXPECT_EQ(next->running, std::nullopt) << "the icon stays";
    EXPECT_EQ(next->title, std::optional<std::string>("0:43"));

    auto cleared = tracker.update(std::nullopt);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->running, std::optional<bool>(false));
    EXPECT_EQ(cleared->title, std::nullopt);
    EXPECT_EQ(cleared->toolTip, "No timer running");
    EXPECT_FALSE(tracker.update(std::nullopt));
}

} // namespace
} // namespace wrenfold
