#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace wrenfold::test {

// Runs the event loop until `done` holds or `limitMs` passes; returns whether it holds.
inline bool processEventsUntil(const std::function<bool()>& done, int limitMs = 20'000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace wrenfold::test
