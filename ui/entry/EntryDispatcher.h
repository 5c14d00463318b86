#pragma once

#include "core/TimeEntry.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace wrenfold {

// The answer of the store to one entry command: accepted, or refused with the text to show.
struct [[nodiscard]] DispatchAnswer {
    bool ok = true;
    std::string message;
};

// What the entry screens need of the workspace store: entries change only through commands,
// and a command always sees the newest entries, not the ones last drawn.
class EntryDispatcher {
public:
    virtual ~EntryDispatcher() = default;
    virtual DispatchAnswer dispatch(const nlohmann::json& command) = 0;
    // A new entry id for `start` and `create`.
    [[nodiscard]] virtual std::string newId() = 0;
    // The entry as the newest snapshot has it; none when it is unknown.
    [[nodiscard]] virtual std::optional<TimeEntry> entry(const std::string& id) const = 0;
};

} // namespace wrenfold
