#pragma once

#include "core/EntryState.h"
#include "ui/entry/EntryDispatcher.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace wrenfold {

// The command a tray action ("stop", "continue", "toggle") asks for against the newest entries;
// none when it asks for nothing (another action, a guest, nothing to stop or continue).
[[nodiscard]] std::optional<nlohmann::json> trayActionCommand(std::string_view action, const EntryState& entries,
                                                              bool guest, EntryDispatcher& store);

// Continues the entry updated last, whatever its day: `restart` it, or for a locked one start
// a new timer today on what it tracked. None when there are no entries.
[[nodiscard]] std::optional<nlohmann::json> continueLastEntryCommand(const EntryState& entries, EntryDispatcher& store);

} // namespace wrenfold
