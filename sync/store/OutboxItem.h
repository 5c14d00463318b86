#pragma once

#include "core/EntryCommand.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace wrenfold {

// One command waiting for the service's answer.
struct OutboxItem {
    std::string commandId;      // names the command to the service, also when it is sent again
    nlohmann::json command;     // exactly as dispatched
    std::int64_t createdAt = 0; // server-corrected moment of the user's action; the replay's clock
    EntryCommand decoded;       // `command` read once: the outbox is replayed on every publication
    std::string text;           // the item as stored, made once: the queue is written after every change
};

[[nodiscard]] OutboxItem makeOutboxItem(std::string commandId, nlohmann::json command, std::int64_t createdAt);
// Null when the value is not an object with a text `commandId`, an object `command` and a
// numeric `createdAt`.
[[nodiscard]] std::optional<OutboxItem> outboxItemFromJson(const nlohmann::json& value);

} // namespace wrenfold
