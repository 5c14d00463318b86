#include "shell/platform/IdleTimeWayland.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace wrenfold {

namespace {

// Short, so that "active" is never more than this wrong; long enough that typing does not
// wake the main thread at every key.
constexpr auto kIdleTimeout = std::chrono::milliseconds(1000);

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Offered {
    wl_registry* registry = nullptr;
    std::uint32_t seat = 0;
    std::uint32_t notifier = 0;
    std::uint32_t kdeIdle = 0;
};

void onGlobal(void* data, wl_registry* /*registry*/, std::uint32_t name, const char* interface, std::uint32_t /*v*/) {
    auto* offered = static_cast<Offered*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && offered->seat == 0) offered->seat = name;
    if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) offered->notifier = name;
    if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) offered->kdeIdle = name;
}
void onGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

void onIdled(void* data, ext_idle_notification_v1* /*n*/) { static_cast<IdleTimeWayland*>(data)->reportIdle(); }
void onResumed(void* data, ext_idle_notification_v1* /*n*/) { static_cast<IdleTimeWayland*>(data)->reportActive(); }
const ext_idle_notification_v1_listener kNotificationListener{onIdled, onResumed};

void onKdeIdle(void* data, org_kde_kwin_idle_timeout* /*t*/) { static_cast<IdleTimeWayland*>(data)->reportIdle(); }
void onKdeResumed(void* data, org_kde_kwin_idle_timeout* /*t*/) { static_cast<IdleTimeWayland*>(data)->reportActive(); }
const org_kde_kwin_idle_timeout_listener kKdeTimeoutListener{onKdeIdle, onKdeResumed};

} // namespace

IdleTimeWayland::IdleTimeWayland(wl_display* display) : display_(display) {}

std::unique_ptr<IdleTimeWayland> IdleTimeWayland::open(const char* display, std::string& why) {
    wl_display* connection = wl_display_connect(display);
    if (connection == nullptr) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program sets the environment
        const char* name = display != nullptr ? display : std::getenv("WAYLAND_DISPLAY");
        why =
            std::string("no Wayland compositor answers on ") + (name != nullptr && *name != '\0' ? name : "wayland-0");
        return nullptr;
    }
    std::unique_ptr<IdleTimeWayland> idle(new IdleTimeWayland(connection));
    Offered offered;
    idle->registry_ = wl_display_get_registry(connection);
    wl_registry_add_listener(idle->registry_, &kRegistryListener, &offered);
    if (wl_display_roundtrip(connection) < 0) {
        why = "the Wayland compositor closed the connection";
        return nullptr;
    }
    if (offered.seat == 0) {
        why = "the Wayland compositor has no seat";
        return nullptr;
    }
    if (offered.notifier == 0 && offered.kdeIdle == 0) {
        why = "the Wayland compositor has neither ext_idle_notifier_v1 nor org_kde_kwin_idle";
        return nullptr;
    }
    idle->seat_ = static_cast<wl_seat*>(wl_registry_bind(idle->registry_, offered.seat, &wl_seat_interface, 1));
    const auto timeout = static_cast<std::uint32_t>(kIdleTimeout.count());
    if (offered.notifier != 0) {
        idle->notifier_ = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(idle->registry_, offered.notifier, &ext_idle_notifier_v1_interface, 1));
        idle->notification_ = ext_idle_notifier_v1_get_idle_notification(idle->notifier_, timeout, idle->seat_);
        ext_idle_notification_v1_add_listener(idle->notification_, &kNotificationListener, idle.get());
    } else {
        idle->kdeIdle_ = static_cast<org_kde_kwin_idle*>(
            wl_registry_bind(idle->registry_, offered.kdeIdle, &org_kde_kwin_idle_interface, 1));
        idle->kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(idle->kdeIdle_, idle->seat_, timeout);
        org_kde_kwin_idle_timeout_add_listener(idle->kdeTimeout_, &kKdeTimeoutListener, idle.get());
    }
    if (wl_display_roundtrip(connection) < 0) {
        why = "the Wayland compositor closed the connection";
        return nullptr;
    }
    idle->readable_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(connection), QSocketNotifier::Read);
    QObject::connect(idle->readable_.get(), &QSocketNotifier::activated, idle.get(),
                     [raw = idle.get()] { raw->readEvents(); });
    return idle;
}

IdleTimeWayland::~IdleTimeWayland() {
    readable_.reset();
    if (notification_ != nullptr) ext_idle_notification_v1_destroy(notification_);
    if (notifier_ != nullptr) ext_idle_notifier_v1_destroy(notifier_);
    if (kdeTimeout_ != nullptr) org_kde_kwin_idle_timeout_release(kdeTimeout_);
    if (kdeIdle_ != nullptr) org_kde_kwin_idle_destroy(kdeIdle_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

const char* IdleTimeWayland::protocol() const {
    return notification_ != nullptr ? "ext_idle_notifier_v1" : "org_kde_kwin_idle";
}

void IdleTimeWayland::readEvents() {
    // Only this notifier reads the connection, and only when it is readable: no wait here.
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    (void)wl_display_flush(display_);
    if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
        // The compositor went away: no more idle time from it.
        lost_ = true;
        readable_->setEnabled(false);
    }
}

void IdleTimeWayland::reportIdle() {
    lastInputWhileIdle_ =
        steadyNanoseconds() - std::chrono::duration_cast<std::chrono::nanoseconds>(kIdleTimeout).count();
}

void IdleTimeWayland::reportActive() { lastInputWhileIdle_ = -1; }

std::optional<double> IdleTimeWayland::secondsSinceLastInput() {
    if (lost_) return std::nullopt;
    const std::int64_t since = lastInputWhileIdle_;
    // Active: the last input lies less than the timeout back.
    if (since < 0) return 0.0;
    return static_cast<double>(steadyNanoseconds() - since) / 1e9;
}

} // namespace wrenfold
