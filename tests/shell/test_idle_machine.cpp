#include "shell/idle/IdleMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace wrenfold {
namespace {

constexpr double kEpochMs = 1'765'000'000'000.0; // virtual wall clock at the watcher's start

struct Seen {
    double atSeconds = 0; // when the watcher reported it
    AwayPeriod period;
};

// Runs the machine as its thread does, in virtual seconds from 0: sleep, look at the timer
// flag, read the idle time (seconds since the latest of `inputs` at or before now).
struct Run {
    std::vector<Seen> events;
    double firstAwayAt = -1;
    std::vector<double> wakes; // every time the thread woke
};

Run simulate(const std::vector<double>& inputs, const std::function<bool(double)>& timerRunning, double until) {
    IdleMachine machine;
    Run run;
    for (double t = 0;;) {
        if (const auto poll = machine.nextPoll()) {
            t += static_cast<double>(poll->count()) / 1000;
        } else {
            // Asleep until the flag changes: the simulation looks every 100 ms of virtual time.
            while (!timerRunning(t) && t <= until) t += 0.1;
            if (t > until) return run;
            run.wakes.push_back(t);
            machine.timerStarted();
            continue;
        }
        if (t > until) return run;
        run.wakes.push_back(t);
        if (!timerRunning(t)) {
            machine.timerNotRunning();
            continue;
        }
        double lastInput = 0;
        for (const double input : inputs)
            if (input <= t) lastInput = std::max(lastInput, input);
        if (auto period = machine.observe(t - lastInput, kEpochMs + t * 1000)) run.events.push_back({t, *period});
        if (machine.away() && run.firstAwayAt < 0) run.firstAwayAt = t;
    }
}

bool always(double) { return true; }

struct Case {
    std::string name;
    std::vector<double> inputs;
    std::function<bool(double)> timerRunning;
    double until;
    std::size_t events;
};

TEST(IdleMachine, ReportsOnlyAReturnFromAnAbsenceWithTheTimerRunning) {
    const std::vector<Case> cases = {
        {"20 minutes away with a timer", {10, 1211.3}, always, 1300, 1},
        {"20 minutes away without a timer", {10, 1211.3}, [](double) { return false; }, 1300, 0},
        {"timer stopped elsewhere during the absence", {10, 1211.3}, [](double t) { return t < 1000; }, 1300, 0},
        {"14 minutes 50 seconds away", {10, 900}, always, 1300, 0},
        {"input every 10 minutes", {10, 610, 1210, 1810}, always, 2000, 0},
        {"two absences", {10, 1211.3, 2500}, always, 2600, 2},
        {"still away at the end", {10}, always, 3000, 0},
    };
    for (const auto& c : cases) {
        const auto run = simulate(c.inputs, c.timerRunning, c.until);
        EXPECT_EQ(run.events.size(), c.events) << c.name;
    }
}

TEST(IdleMachine, WithoutATimerTheWatcherSleepsUntilOneStarts) {
    // No timer for ten minutes, then one: a single look before it starts, then a look every
    // 20 seconds counted from the start.
    const auto run = simulate(
        {0}, [](double t) { return t >= 600; }, 710);
    ASSERT_GE(run.wakes.size(), 3u);
    EXPECT_DOUBLE_EQ(run.wakes[0], 20);
    EXPECT_NEAR(run.wakes[1], 600, 0.11);
    EXPECT_NEAR(run.wakes[2], run.wakes[1] + 20, 1e-9);
    EXPECT_EQ(run.wakes.size(), 2u + 5u) << "a look every 20 seconds for the last 100";
}

TEST(IdleMachine, AnAbsenceIsMeasuredFromTheLastInputBeforeItToTheFirstAfter) {
    const auto run = simulate({10, 1211.3}, always, 1300);
    ASSERT_EQ(run.events.size(), 1u);
    const auto& seen = run.events.front();
    EXPECT_DOUBLE_EQ(seen.period.awaySinceMs, kEpochMs + 10'000);
    EXPECT_NEAR(seen.period.awaySeconds, 1201.3, 1e-6);
    // Away, it looks every 2 seconds.
    EXPECT_GE(seen.atSeconds, 1211.3);
    EXPECT_LE(seen.atSeconds, 1211.3 + 2);
}

TEST(IdleMachine, AnAbsenceIsNoticedAtTheFirstPollAfter900Seconds) {
    const auto run = simulate({10, 1211.3}, always, 1300);
    // Polls every 20 s: at 900 s idle is 890, at 920 s it is 910.
    EXPECT_DOUBLE_EQ(run.firstAwayAt, 920);
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_DOUBLE_EQ(run.events.front().period.awaySinceMs, kEpochMs + 10'000) << "not the time of noticing";
}

TEST(IdleMachine, PollsEvery20SecondsWatchingAndEvery2Away) {
    IdleMachine machine;
    EXPECT_EQ(machine.nextPoll(), std::chrono::seconds(20));
    EXPECT_FALSE(machine.observe(899.9, kEpochMs));
    EXPECT_EQ(machine.nextPoll(), std::chrono::seconds(20));
    EXPECT_FALSE(machine.observe(900, kEpochMs));
    EXPECT_TRUE(machine.away());
    EXPECT_EQ(machine.nextPoll(), std::chrono::seconds(2));
    EXPECT_FALSE(machine.observe(5, kEpochMs + 2000)) << "5 seconds is not yet back";
    EXPECT_TRUE(machine.observe(4.999, kEpochMs + 4000));
    EXPECT_FALSE(machine.away());
    EXPECT_EQ(machine.nextPoll(), std::chrono::seconds(20));
}

TEST(IdleMachine, AStoppedTimerEndsTheAbsenceWithoutAnEvent) {
    IdleMachine machine;
    EXPECT_FALSE(machine.observe(1000, kEpochMs));
    ASSERT_TRUE(machine.away());
    machine.timerNotRunning();
    EXPECT_FALSE(machine.away());
    EXPECT_FALSE(machine.observe(0, kEpochMs + 10'000));
}

TEST(IdleMachine, TheLengthOfAnAbsenceIsNeverNegative) {
    // An idle counter that went back (a reset display) must not give a negative absence.
    IdleMachine machine;
    EXPECT_FALSE(machine.observe(1000, kEpochMs));
    const auto period = machine.observe(0, kEpochMs - 2'000'000);
    ASSERT_TRUE(period);
    EXPECT_EQ(period->awaySeconds, 0);
}

TEST(IdleMachine, ScaledLimitsApply) {
    IdleMachine machine(IdleLimits{std::chrono::milliseconds(100), std::chrono::milliseconds(50), 2.0, 1.0});
    EXPECT_EQ(machine.nextPoll(), std::chrono::milliseconds(100));
    EXPECT_FALSE(machine.observe(2.0, kEpochMs));
    EXPECT_EQ(machine.nextPoll(), std::chrono::milliseconds(50));
    EXPECT_FALSE(machine.observe(1.0, kEpochMs + 500));
    const auto period = machine.observe(0.2, kEpochMs + 1000);
    ASSERT_TRUE(period);
    EXPECT_DOUBLE_EQ(period->awaySinceMs, kEpochMs - 2000);
    EXPECT_NEAR(period->awaySeconds, 2.8, 1e-9);
}

} // namespace
} // namespace wrenfold
