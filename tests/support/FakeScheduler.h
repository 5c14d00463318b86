#pragma once

#include "ports/Scheduler.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace wrenfold::test {

// Virtual time: the clock moves only when the test advances it, and timers run then, in
// order of their due time (ties in the order they were scheduled).
class FakeScheduler final : public Scheduler {
public:
    static constexpr std::int64_t kDefaultStartMs = 1'767'225'600'000; // 2026-01-01T00:00:00Z

    explicit FakeScheduler(std::int64_t startMs = kDefaultStartMs) : now_(startMs) {}

    TimerId schedule(std::int64_t delayMs, std::function<void()> task) override;
    void cancel(TimerId id) override;
    [[nodiscard]] std::int64_t nowMs() const override { return now_; }

    // Moves the clock forward by `ms`, running every task that falls due on the way, including
    // tasks those tasks schedule. While a task runs, the clock shows its due time.
    void advance(std::int64_t ms);
    // Runs the tasks already due without moving the clock.
    void runDue() { advance(0); }
    // Moves the wall clock without running anything, as when the machine sleeps; tasks
    // that fell due run at the next advance().
    void jump(std::int64_t ms) { now_ += ms; }

    [[nodiscard]] std::size_t pendingCount() const { return tasks_.size(); }
    // Tasks run so far: each is a wake of the event thread that nothing else caused.
    [[nodiscard]] std::size_t ranCount() const { return ran_; }
    [[nodiscard]] bool isPending(TimerId id) const;
    // Milliseconds until the earliest pending task, if any.
    [[nodiscard]] std::optional<std::int64_t> nextDelay() const;
    // Advances exactly to the earliest pending task and runs what is due then; false when none.
    bool advanceToNext();

private:
    struct Key {
        std::int64_t due;
        TimerId id;
        bool operator<(const Key& other) const { return due != other.due ? due < other.due : id < other.id; }
    };
    std::int64_t now_;
    TimerId nextId_ = 1;
    std::size_t ran_ = 0;
    std::map<Key, std::function<void()>> tasks_;
    std::map<TimerId, std::int64_t> dueById_;
};

} // namespace wrenfold::test
