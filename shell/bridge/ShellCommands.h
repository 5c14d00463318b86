#pragma once

#include "shell/bridge/CommandRegistry.h"

#include <functional>

namespace wrenfold {

struct AppState;
class Popover;

// `set_timer` and `set_server_url`. `setStopEnabled` runs at once on the main thread with
// whether a timer now runs (the tray menu's "Stop timer" item).
void registerTimerCommands(CommandRegistry& registry, AppState& state, std::function<void(bool)> setStopEnabled);

// `close_popover`, `start_drag`, `attach_popover`, `popover_detached` and `hold_open`.
void registerPopoverCommands(CommandRegistry& registry, Popover& popover);

} // namespace wrenfold
