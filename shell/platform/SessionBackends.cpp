#include "shell/platform/SessionBackends.h"

#include "shell/AppConfig.h"
#include "shell/platform/GlobalShortcutsKde.h"
#include "shell/platform/GlobalShortcutsUnavailable.h"
#include "shell/platform/GlobalShortcutsX11.h"
#include "shell/platform/IdleTimeMutter.h"
#include "shell/platform/IdleTimeWayland.h"
#include "shell/platform/IdleTimeX11.h"

namespace wrenfold {

namespace {

std::unique_ptr<IdleTime> openIdleTime(IdleBackend backend, std::string& why) {
    switch (backend) {
    case IdleBackend::X11ScreenSaver:
        return IdleTimeX11::open(nullptr, why);
    case IdleBackend::MutterIdleMonitor:
        return IdleTimeMutter::open(QDBusConnection::sessionBus(), why);
    case IdleBackend::WaylandIdle:
        return IdleTimeWayland::open(nullptr, why);
    }
    return nullptr;
}

} // namespace

std::unique_ptr<IdleTime> openSessionIdleTime(const DesktopSession& session, std::string& why) {
    const auto choice = chooseIdleBackends(session);
    if (choice.candidates.empty()) {
        why = choice.why;
        return nullptr;
    }
    std::string reasons;
    for (const IdleBackend backend : choice.candidates) {
        std::string reason;
        if (auto idle = openIdleTime(backend, reason)) return idle;
        reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    why = reasons + " (on this " + describeSession(session) + ")";
    return nullptr;
}

std::unique_ptr<GlobalShortcuts>
openSessionShortcuts(const DesktopSession& session,
                     std::function<std::string(const GlobalShortcuts::Combination&)> commandFor) {
    auto reason = [session, commandFor = std::move(commandFor)](const GlobalShortcuts::Combination& combination) {
        return shortcutUnavailableReason(session, combination, commandFor(combination));
    };
    switch (chooseShortcutBackend(session)) {
    case ShortcutBackend::X11Grabs:
        return std::make_unique<GlobalShortcutsX11>();
    case ShortcutBackend::KGlobalAccel:
        return std::make_unique<GlobalShortcutsKde>(QDBusConnection::sessionBus(), QString::fromLatin1(config::kAppId),
                                                    QString::fromLatin1(config::kProductName), std::move(reason));
    case ShortcutBackend::None:
        break;
    }
    return std::make_unique<GlobalShortcutsUnavailable>(std::move(reason));
}

} // namespace wrenfold
