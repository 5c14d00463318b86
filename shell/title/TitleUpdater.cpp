/*
 * Runs the loop that computes the title, applies a change and sleeps until a message or the
 * deadline.
 */
#include "shell/title/TitleUpdater.h"

#include "shell/title/TitleText.h"

#include <chrono>

namespace wrenfold {

TitleUpdater::TitleUpdater(TimerChannel& channel, Apply apply, Clock wallClock)
    : channel_(channel),
      apply_(std::move(apply)),
      wallClock_(std::move(wallClock)) {
    if (!wallClock_) {
        wallClock_ = [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        };
    }
    // Started last, because run() calls wallClock_ at once and the default clock must be in place.
    thread_ = std::thread([this] { run(); });
}

TitleUpdater::~TitleUpdater() {
    // Must precede the join: run() returns only on Closed and could otherwise sleep for up to an
    // hour.
    channel_.close();
    if (thread_.joinable()) thread_.join();
}

void TitleUpdater::run() {
    TitleTracker tracker;
    std::optional<RunningTimer> timer;
    for (;;) {
        const auto now = wallClock_();
        if (auto change = tracker.update(timerTitle(timer, now))) apply_(std::move(*change));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(titleWaitMs(timer, now));
        auto received = channel_.receiveUntil(deadline);
        if (received.outcome == TimerChannel::Outcome::Closed) return;
        // A passed deadline keeps the current timer; a message replaces it, and an empty one
        // clears it.
        if (received.outcome == TimerChannel::Outcome::Message) timer = std::move(received.timer);
    }
}

} // namespace wrenfold
