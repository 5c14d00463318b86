/*
 * Turns each accepted round trip into a clock offset and corrects local time by the median, so one
 * odd sample among several has little effect.
 */
#include "sync/ServerClock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wrenfold {

void ServerClock::addSample(double sentAt, double receivedAt, double serverTime) {
    const double rtt = receivedAt - sentAt;
    if (!std::isfinite(serverTime) || !std::isfinite(rtt) || rtt < 0 || rtt > kMaxRttMs) return;
    // Assumes the server read its clock midway: sent 1000, received 1200, server 1600 gives 1600 -
    // 1100 = 500.
    samples_.push_back(serverTime - (sentAt + receivedAt) / 2);
    while (samples_.size() > kMaxSamples) samples_.pop_front();
}

double ServerClock::offsetMs() const {
    if (samples_.empty()) return 0;
    std::vector<double> sorted(samples_.begin(), samples_.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t mid = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

std::int64_t ServerClock::now(std::int64_t localMs) const {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(localMs) + offsetMs()));
}

} // namespace wrenfold
