/*
 * Runs timers on a clock that a test moves by hand. Pending tasks sit in tasks_, sorted by due
 * time and then id, while dueById_ gives cancel the due time it needs to rebuild the key. The two
 * maps must change together.
 */
#include "tests/support/FakeScheduler.h"

#include <algorithm>

namespace wrenfold::test {

TimerId FakeScheduler::schedule(std::int64_t delayMs, std::function<void()> task) {
    const TimerId id = nextId_++;
    const std::int64_t due = now_ + std::max<std::int64_t>(0, delayMs);
    tasks_.emplace(Key{due, id}, std::move(task));
    dueById_.emplace(id, due);
    return id;
}

void FakeScheduler::cancel(TimerId id) {
    auto found = dueById_.find(id);
    if (found == dueById_.end()) return;
    tasks_.erase(Key{found->second, id});
    dueById_.erase(found);
}

void FakeScheduler::advance(std::int64_t ms) {
    const std::int64_t target = now_ + std::max<std::int64_t>(0, ms);
    while (!tasks_.empty() && tasks_.begin()->first.due <= target) {
        // Taken out of both maps before it runs, so the task may schedule or cancel others, and
        // cancelling its own id does nothing.
        auto node = tasks_.extract(tasks_.begin());
        dueById_.erase(node.key().id);
        // After a jump the due time may lie behind the clock: with now_ at 500 and due at 300, it
        // stays at 500.
        now_ = std::max(now_, node.key().due);
        ++ran_;
        node.mapped()();
    }
    now_ = std::max(now_, target);
}

bool FakeScheduler::isPending(TimerId id) const { return dueById_.contains(id); }

std::optional<std::int64_t> FakeScheduler::nextDelay() const {
    if (tasks_.empty()) return std::nullopt;
    return std::max<std::int64_t>(0, tasks_.begin()->first.due - now_);
}

bool FakeScheduler::advanceToNext() {
    auto delay = nextDelay();
    if (!delay) return false;
    advance(*delay);
    return true;
}

} // namespace wrenfold::test
