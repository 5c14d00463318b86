/*
 * Checks when shown times are refreshed and which calendar day counts as today. A wait ends 15 ms
 * after the next minute turns, either the clock's or the running timer's, whichever comes first.
 * The ticker begins waiting when it is built and starts over when the store publishes a change, so
 * tests move the fake clock to a known moment before building it. Focus and visibility events tick
 * without waiting.
 */
#include "sync/store/MinuteTicker.h"
#include "sync/store/StoreView.h"
#include "tests/sync/store/StoreFixture.h"

#include <gmock/gmock.h>

namespace wrenfold::test {
namespace {

constexpr std::int64_t kNoon = 1'767'268'800'000; // 2026-01-01T12:00:00Z

std::optional<TimeEntry> runningFor(std::int64_t nowMs, std::int64_t ranMs) {
    auto entry = makeEntry("r", "2026-01-01");
    // With no earlier seconds on the entry, the shown duration depends on ranMs alone.
    entry.accumulatedSeconds = 0;
    entry.timerStartedAt = nowMs - ranMs;
    return entry;
}

// An empty timerRanMs stands for no running entry. The name becomes part of the test's name, so it
// has to be unique and made of letters, digits or underscores.
struct WaitCase {
    const char* name;
    std::int64_t nowMs;
    std::optional<std::int64_t> timerRanMs;
    std::int64_t expectedWaitMs;
};

class MinuteTickerWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(MinuteTickerWaitTest, WakesJustAfterTheFirstShownMinuteToChange) {
    const auto& c = GetParam();
    const auto running = c.timerRanMs ? runningFor(c.nowMs, *c.timerRanMs) : std::nullopt;
    EXPECT_EQ(minuteTickerWaitMs(c.nowMs, running), c.expectedWaitMs);
}

// In the first case the clock, at 10 s, turns in 50,000 ms, and the timer, at 10 min 20 s, turns
// in 40,000 ms, so the wait is 40,015. Exactly on a minute the wait is a full minute and not zero,
// which gives 60,015. One millisecond before the turn it is 1 + 15 = 16.
INSTANTIATE_TEST_SUITE_P(Examples, MinuteTickerWaitTest,
                         ::testing::Values(WaitCase{"TimerMinuteFirst", kNoon + 10'000, 620'000, 40'015},
                                           WaitCase{"ClockMinuteFirst", kNoon + 30'000, 620'000, 30'015},
                                           WaitCase{"NoTimerOnTheMinute", kNoon, std::nullopt, 60'015},
                                           WaitCase{"NoTimerMidMinute", kNoon + 59'999, std::nullopt, 16},
                                           WaitCase{"TimerJustTurned", kNoon + 45'000, 60'000, 15'015}),
                         [](const auto& param) { return std::string(param.param.name); });

class StoreViewTest : public StoreFixture {
protected:
    std::vector<std::int64_t> ticks;
};

TEST_F(StoreViewTest, TicksLand15MsAfterEachWholeMinuteWithoutATimer) {
    rt.scheduler.advance(kNoon + 20'000 - rt.scheduler.nowMs());
    makeStarted();
    MinuteTicker ticker(*store, rt.scheduler, &rt.platform, [&](std::int64_t now) { ticks.push_back(now); });
    EXPECT_EQ(ticker.now(), kNoon + 20'000);
    // The first wait ends at 60,015 ms past noon. The next turn is then 59,985 ms away, and with
    // the added 15 the second wait is 60,000 ms, so the offset does not grow from tick to tick.
    rt.scheduler.advance(40'015 + 60'000);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{kNoon + 60'015, kNoon + 120'015}));
}

TEST_F(StoreViewTest, APublicationRestartsTheWaitFromTheNewRunningEntry) {
    rt.scheduler.advance(kNoon + 10'000 - rt.scheduler.nowMs());
    makeStarted();
    MinuteTicker ticker(*store, rt.scheduler, &rt.platform, [&](std::int64_t now) { ticks.push_back(now); });
    rt.scheduler.advance(5'000);
    ASSERT_TRUE(store->dispatch(startCommand(store->newId())).ok); // a timer starts at 12:00:15
    ticks.clear();
    // 15,000 + 45,014 puts the clock at 60,014 ms past noon, one millisecond before the tick is
    // due.
    rt.scheduler.advance(45'014);
    EXPECT_TRUE(ticks.empty()); // the clock's minute turns at 12:01:00 but the wait now ends at 12:01:00.015
    rt.scheduler.advance(1);
    ASSERT_EQ(ticks.size(), 1u);
    // Next: the timer's minute at 12:01:15.
    ticks.clear();
    // The timer began at 12:00:15, so its first minute is full at 75,000 ms past noon, ahead of
    // the clock's next turn at 120,000.
    rt.scheduler.advance(15'000);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{kNoon + 75'015}));
}

TEST_F(StoreViewTest, VisibilityAndFocusTickAtOnce) {
    makeStarted();
    MinuteTicker ticker(*store, rt.scheduler, &rt.platform, [&](std::int64_t now) { ticks.push_back(now); });
    rt.scheduler.jump(3 * 3'600'000); // asleep, timers held back
    rt.platform.fireFocus();
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticker.now(), rt.scheduler.nowMs());
    // The clock has not moved since the focus event, yet this ticks again: the two events are not
    // merged.
    rt.platform.fireVisible();
    EXPECT_EQ(ticks.size(), 2u);
}

// Three minutes and a focus event would both have ticked, so destroying the ticker must end its
// scheduled wait and its platform callbacks alike.
TEST_F(StoreViewTest, AGoneTickerCancelsItsWait) {
    makeStarted();
    {
        MinuteTicker ticker(*store, rt.scheduler, &rt.platform, [&](std::int64_t now) { ticks.push_back(now); });
    }
    rt.scheduler.advance(180'000);
    rt.platform.fireFocus();
    EXPECT_TRUE(ticks.empty());
}

TEST_F(StoreViewTest, TodayFollowsTheProfileZoneNotTheMachine) {
    // 2026-01-01T11:30:00Z is already 2 January in Auckland.
    rt.scheduler.advance(kNoon - 1'800'000 - rt.scheduler.nowMs());
    // Auckland is 13 hours ahead of UTC in January, so 11:30 UTC is 00:30 on the next day there.
    makeStarted(bootstrapJson("u1", "w1", "member", "Pacific/Auckland"));
    int changes = 0;
    StoreView view(*store, rt.scheduler, &rt.platform, [&] { ++changes; });
    EXPECT_EQ(view.today(), "2026-01-02");
    EXPECT_EQ(viewToday(StoreSnapshot{}, view.now()), "2026-01-01"); // no record: UTC
    store->merge({makeEntry("x", "2026-01-02")}, true);
    // One merge reaches the view as exactly one change call.
    EXPECT_EQ(changes, 1);
    EXPECT_THAT(view.snapshot()->entries->find("x"), ::testing::NotNull());
}

// Each moment lies within half an hour of midnight, so an outdated offset gives the wrong date.
// The first is 05:30 UTC on 15 June: at UTC-6 that is 23:30 on the 14th, while summer time would
// make it 00:30 on the 15th. The result depends on the zone data of the machine running the test.
TEST(ViewToday, ReckonsTodayByTheSystemsCurrentZoneRules) {
    struct Case {
        std::int64_t nowMs;
        const char* zone;
        const char* today;
    };
    // Rules changed since 2022; these hold by every zone database from 2023 on.
    const Case cases[] = {
        {1'749'965'400'000, "America/Mexico_City", "2025-06-14"},   // 23:30, no summer time any more
        {1'686'807'000'000, "America/Ciudad_Juarez", "2023-06-14"}, // 23:30 on US summer time
        {1'688'247'000'000, "Africa/Cairo", "2023-07-02"},          // 00:30, summer time again
        {1'701'397'800'000, "America/Nuuk", "2023-12-01"},          // 00:30 at UTC-2
        {1'673'782'200'000, "Pacific/Fiji", "2023-01-15"},          // 23:30, no summer time
    };
    for (const Case& c : cases) {
        auto record = std::make_shared<BootstrapRecord>();
        record->timezone = c.zone;
        StoreSnapshot snapshot;
        snapshot.bootstrap = record;
        EXPECT_EQ(viewToday(snapshot, c.nowMs), c.today) << c.zone;
    }
}

TEST_F(StoreViewTest, CreatedStoresAreNamedAfterServerAndUser) {
    auto runtime = rt.runtime();
    auto first = createWorkspaceStore(runtime, "https://a.test", "u1", [] { return std::optional<std::string>("t"); });
    auto second = createWorkspaceStore(runtime, "https://a.test", "u2", [] { return std::optional<std::string>("t"); });
    EXPECT_EQ(first->storageKeys().queue, "wrenfold:https://a.test|u1:queue");
    EXPECT_EQ(second->storageKeys().cache, "wrenfold:https://a.test|u2:cache");
    // Just the first store is started, so the pending request is its own and carries the token its
    // callback returned.
    first->start();
    auto* request = pendingGet("https://a.test/api/v1/bootstrap");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->header("authorization"), "Bearer t");
}

} // namespace
} // namespace wrenfold::test
