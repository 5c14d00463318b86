#pragma once

#include "shell/platform/DesktopSession.h"
#include "shell/platform/GlobalShortcuts.h"
#include "shell/platform/IdleTime.h"

#include <functional>
#include <memory>
#include <string>

namespace wrenfold {

// The session's idle time: the first of its candidate backends that answers. Nothing when
// none does; `why` then gives each one's reason. Main thread (the Wayland one reads there).
[[nodiscard]] std::unique_ptr<IdleTime> openSessionIdleTime(const DesktopSession& session, std::string& why);

// The session's global shortcuts. `commandFor` names the command-line action that does what a
// combination does, for the reason given where the desktop lets no program take it. Main thread,
// after the application object.
[[nodiscard]] std::unique_ptr<GlobalShortcuts>
openSessionShortcuts(const DesktopSession& session,
                     std::function<std::string(const GlobalShortcuts::Combination&)> commandFor);

} // namespace wrenfold
