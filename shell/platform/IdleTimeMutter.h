#pragma once

#include "shell/platform/IdleTime.h"

#include <QDBusConnection>

#include <memory>
#include <string>

namespace wrenfold {

// Idle time from GNOME's compositor: org.gnome.Mutter.IdleMonitor's GetIdletime on the session
// bus. QtDBus connections may be used from any thread; the call waits at most a moment.
class IdleTimeMutter final : public IdleTime {
public:
    // Nothing when the monitor does not answer; `why` then says so.
    static std::unique_ptr<IdleTimeMutter> open(const QDBusConnection& bus, std::string& why);

    [[nodiscard]] std::optional<double> secondsSinceLastInput() override;

private:
    explicit IdleTimeMutter(QDBusConnection bus) : bus_(std::move(bus)) {}

    QDBusConnection bus_;
};

} // namespace wrenfold
