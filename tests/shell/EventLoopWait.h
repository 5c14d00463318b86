#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace wrenfold::test {

// Processes events until `done` holds or the deadline passes; answers `done()`.
inline bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace wrenfold::test
