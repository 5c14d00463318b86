#pragma once

#include "ports/Scheduler.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace wrenfold {

// Estimates how far the service's clock is from the local one, from request round trips.
class ServerClock {
public:
    static constexpr std::size_t kMaxSamples = 5;
    static constexpr double kMaxRttMs = 2000;

    explicit ServerClock(const Scheduler& localClock) : local_(localClock) {}

    // All three in epoch milliseconds, the first two on the local clock. Samples from slow
    // exchanges, backwards round trips and non-finite server times are discarded.
    void addSample(double sentAt, double receivedAt, double serverTime);
    // Server time minus local time: the median of the kept samples, 0 without any.
    [[nodiscard]] double offsetMs() const;
    // The server-corrected present, rounded to the millisecond.
    [[nodiscard]] std::int64_t now() const { return now(local_.nowMs()); }
    [[nodiscard]] std::int64_t now(std::int64_t localMs) const;
    // Offsets, oldest first.
    [[nodiscard]] const std::deque<double>& samples() const { return samples_; }

private:
    const Scheduler& local_;
    std::deque<double> samples_;
};

} // namespace wrenfold
