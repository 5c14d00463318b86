#pragma once

#include <cstdint>
#include <string>

#include "core/CommandResult.h"
#include "core/EntryCommand.h"
#include "core/EntryState.h"

namespace wrenfold {

// What the rules need besides the state and the command.
struct CommandContext {
    std::int64_t nowMs = 0;        // the moment of the command; every time written takes this value
    std::string userId;            // written into new entries
    std::string workspaceId;       // written into new entries
    std::string timezone;          // profile time zone: written into new entries, finds today
    DayLockPredicate isDateLocked; // empty: no day is locked
};

// Applies one command by the entry rules. Pure: no clock, no globals. The state is taken by value
// so that a replay moves it from command to command: `state = std::move(result.state)`. Every
// refusal is a result, never an exception; a malformed command is refused as invalid.
CommandResult applyEntryCommand(EntryState state, const EntryCommand& command, const CommandContext& context);

// The stopped form of an entry at `nowMs`: the running span counted in whole seconds (halves up,
// never below 0), the timer cleared, version + 1. An entry without a timer comes back unchanged.
TimeEntry stopEntry(const TimeEntry& entry, std::int64_t nowMs);

// A whole number of seconds from 0 to 86400.
bool isValidEntryDuration(double seconds);

} // namespace wrenfold
