#include "runtime/QtScheduler.h"

#include <QDateTime>
#include <QTimerEvent>

#include <algorithm>
#include <limits>

namespace wrenfold {

QtScheduler::~QtScheduler() {
    for (const auto& entry : byQtTimer_) killTimer(entry.first);
}

TimerId QtScheduler::schedule(std::int64_t delayMs, std::function<void()> task) {
    const TimerId id = nextId_++;
    const auto delay = static_cast<int>(std::clamp<std::int64_t>(delayMs, 0, std::numeric_limits<int>::max()));
    // Precise: a coarse timer may fire up to 5% early, and a task that finds itself early (the
    // minute ticker) must then wake the thread a second time to do its work.
    const int qtTimer = startTimer(delay, Qt::PreciseTimer);
    if (qtTimer == 0) return id; // no event loop on this thread: the task can never run
    byQtTimer_.emplace(qtTimer, Pending{id, std::move(task)});
    qtTimerById_.emplace(id, qtTimer);
    return id;
}

void QtScheduler::cancel(TimerId id) {
    auto found = qtTimerById_.find(id);
    if (found == qtTimerById_.end()) return;
    killTimer(found->second);
    byQtTimer_.erase(found->second);
    qtTimerById_.erase(found);
}

std::int64_t QtScheduler::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

void QtScheduler::timerEvent(QTimerEvent* event) {
    auto found = byQtTimer_.find(event->timerId());
    if (found == byQtTimer_.end()) return;
    killTimer(event->timerId());
    auto task = std::move(found->second.task);
    qtTimerById_.erase(found->second.id);
    byQtTimer_.erase(found);
    task();
}

} // namespace wrenfold
