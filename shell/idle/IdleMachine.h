#pragma once

#include <chrono>
#include <optional>

namespace wrenfold {

// When the watcher looks and what counts as an absence. Tests scale these down.
struct IdleLimits {
    std::chrono::milliseconds pollWhileWatching{20'000};
    std::chrono::milliseconds pollWhileAway{2'000};
    double absenceSeconds = 900; // this long without input is an absence
    double returnSeconds = 5;    // input more recent than this ends it
};

// Payload of `idle-returned`: when the absence began and how long it lasted, up to the
// most recent input.
struct AwayPeriod {
    double awaySinceMs = 0;
    double awaySeconds = 0;
};

// Notices that the user came back after leaving a running timer alone. Pure: the watcher
// thread feeds it one observation per poll.
class IdleMachine {
public:
    explicit IdleMachine(IdleLimits limits = {}) : limits_(limits) {}

    // How long to sleep before the next observation; none while no timer runs, when the
    // watcher sleeps until one does instead of waking for nothing.
    [[nodiscard]] std::optional<std::chrono::milliseconds> nextPoll() const {
        if (waitingForTimer_) return std::nullopt;
        return away_ ? limits_.pollWhileAway : limits_.pollWhileWatching;
    }
    // The timer is not running: any absence under way is forgotten.
    void timerNotRunning() {
        away_ = false;
        waitingForTimer_ = true;
    }
    // A timer runs again: its start begins the next poll interval.
    void timerStarted() { waitingForTimer_ = false; }
    // A poll with the timer running: `idleSeconds` since the last input, at wall clock
    // `nowMs`. Answers the absence that just ended, if the user is back from one.
    std::optional<AwayPeriod> observe(double idleSeconds, double nowMs);

    [[nodiscard]] bool away() const { return away_; }
    [[nodiscard]] double awaySinceMs() const { return awaySinceMs_; }

private:
    IdleLimits limits_;
    bool away_ = false;
    bool waitingForTimer_ = false;
    double awaySinceMs_ = 0;
};

} // namespace wrenfold
