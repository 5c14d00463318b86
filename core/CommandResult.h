#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/EntryState.h"
#include "core/TimeEntry.h"

namespace wrenfold {

enum class CommandErrorCode { Invalid, NotFound, VersionConflict, Locked };

// "invalid", "not_found", "version_conflict", "locked".
std::string_view commandErrorCodeName(CommandErrorCode code);

struct CommandError {
    CommandErrorCode code = CommandErrorCode::Invalid;
    std::string message;            // shown to the user word for word
    std::optional<TimeEntry> entry; // the entry from the input state, for some refusals
    bool operator==(const CommandError&) const = default;
};

// The answer of applying one command.
struct [[nodiscard]] CommandResult {
    bool ok = false;
    // Accepted but nothing changed: `changed` is empty and `state` is the input.
    bool noop = false;
    // On success the new state; on failure the input state, untouched, so that a replay can
    // move one state through every command.
    EntryState state;
    // The entries the command wrote, each once with its final value, in the order of first write.
    std::vector<TimeEntry> changed;
    std::optional<CommandError> error; // set exactly when !ok
};

} // namespace wrenfold
