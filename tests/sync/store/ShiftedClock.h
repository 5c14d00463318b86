#pragma once

#include "ports/Scheduler.h"
#include "runtime/QtScheduler.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace wrenfold::test {

// The machine's clock set `shiftMs` away from the real one; timers still run in real time.
class ShiftedClock final : public Scheduler {
public:
    explicit ShiftedClock(std::int64_t shiftMs) : shift_(shiftMs) {}
    TimerId schedule(std::int64_t delayMs, std::function<void()> task) override {
        return real_.schedule(delayMs, std::move(task));
    }
    void cancel(TimerId id) override { real_.cancel(id); }
    [[nodiscard]] std::int64_t nowMs() const override { return real_.nowMs() + shift_; }

private:
    QtScheduler real_;
    std::int64_t shift_;
};

} // namespace wrenfold::test
