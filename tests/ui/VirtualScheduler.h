/*
 * Keeps pending tasks in a map ordered by due time and then by id, so tasks due together run in
 * the order they were scheduled, while advance() steps the clock to each due time before running
 * its task and ends at the full span.
 */
#pragma once

#include "ports/Scheduler.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace wrenfold::uitest {

// Virtual time for view-model tests: timers run only when the test advances the clock.
class VirtualScheduler final : public Scheduler {
public:
    TimerId schedule(std::int64_t delayMs, std::function<void()> task) override {
        const TimerId id = nextId_++;
        tasks_.emplace(Key{now_ + delayMs, id}, std::move(task));
        return id;
    }
    void cancel(TimerId id) override {
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
            if (it->first.id == id) {
                tasks_.erase(it);
                return;
            }
    }
    [[nodiscard]] std::int64_t nowMs() const override { return now_; }

    void advance(std::int64_t ms) {
        const std::int64_t end = now_ + ms;
        while (!tasks_.empty() && tasks_.begin()->first.due <= end) {
            // Taking the node out first lets the task schedule or cancel others while it runs; one
            // it adds that is due by end runs in this same call.
            auto node = tasks_.extract(tasks_.begin());
            now_ = node.key().due;
            node.mapped()();
        }
        now_ = end;
    }
    [[nodiscard]] std::size_t pending() const { return tasks_.size(); }

private:
    struct Key {
        std::int64_t due;
        TimerId id;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    std::int64_t now_ = 1'767'225'600'000;
    TimerId nextId_ = 1;
    std::map<Key, std::function<void()>> tasks_;
};

} // namespace wrenfold::uitest
