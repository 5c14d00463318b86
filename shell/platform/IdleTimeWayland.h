#pragma once

#include "shell/platform/IdleTime.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace wrenfold {

// Idle time from the compositor's idle protocol (ext_idle_notifier_v1, else
// org_kde_kwin_idle), over a Wayland connection of its own: it works whichever platform Qt runs
// on. The protocol only says "idle for a second" and "active again"; the main thread reads
// those as they arrive and notes when the last input was, which the watcher thread reads.
class IdleTimeWayland final : public QObject, public IdleTime {
    Q_OBJECT
public:
    // Main thread. `display`: a Wayland display name, or null for $WAYLAND_DISPLAY. Nothing
    // when no compositor answers or it has neither protocol; `why` then says which.
    static std::unique_ptr<IdleTimeWayland> open(const char* display, std::string& why);
    ~IdleTimeWayland() override;
    IdleTimeWayland(const IdleTimeWayland&) = delete;
    IdleTimeWayland& operator=(const IdleTimeWayland&) = delete;

    // Any thread.
    [[nodiscard]] std::optional<double> secondsSinceLastInput() override;
    // "ext_idle_notifier_v1" or "org_kde_kwin_idle".
    [[nodiscard]] const char* protocol() const;

    // The compositor's report: idle since `timeout` ago, or active again now.
    void reportIdle();
    void reportActive();

private:
    explicit IdleTimeWayland(wl_display* display);
    void readEvents();

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* notifier_ = nullptr;
    ext_idle_notification_v1* notification_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
    std::unique_ptr<QSocketNotifier> readable_;
    // Steady-clock nanoseconds of the last input while idle; negative while active.
    std::atomic<std::int64_t> lastInputWhileIdle_{-1};
    std::atomic<bool> lost_{false};
};

} // namespace wrenfold
