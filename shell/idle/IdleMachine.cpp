#include "shell/idle/IdleMachine.h"

#include <algorithm>

namespace wrenfold {

std::optional<AwayPeriod> IdleMachine::observe(double idleSeconds, double nowMs) {
    const double lastInputMs = nowMs - idleSeconds * 1000;
    if (!away_) {
        if (idleSeconds >= limits_.absenceSeconds) {
            away_ = true;
            // The absence began at the last input, not when this poll noticed it.
            awaySinceMs_ = lastInputMs;
        }
        return std::nullopt;
    }
    if (idleSeconds >= limits_.returnSeconds) return std::nullopt;
    away_ = false;
    return AwayPeriod{awaySinceMs_, std::max((lastInputMs - awaySinceMs_) / 1000, 0.0)};
}

} // namespace wrenfold
