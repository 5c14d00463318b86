#pragma once

#include "ports/Scheduler.h"

#include <QObject>

#include <functional>
#include <unordered_map>

namespace wrenfold {

// Timers on the Qt event loop of the thread that created the scheduler.
class QtScheduler final : public QObject, public Scheduler {
public:
    QtScheduler() = default;
    ~QtScheduler() override;

    TimerId schedule(std::int64_t delayMs, std::function<void()> task) override;
    void cancel(TimerId id) override;
    [[nodiscard]] std::int64_t nowMs() const override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Pending {
        TimerId id;
        std::function<void()> task;
    };
    TimerId nextId_ = 1;
    std::unordered_map<int, Pending> byQtTimer_;
    std::unordered_map<TimerId, int> qtTimerById_;
};

} // namespace wrenfold
