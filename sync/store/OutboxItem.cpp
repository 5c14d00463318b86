#include "sync/store/OutboxItem.h"

#include <cmath>

namespace wrenfold {

OutboxItem makeOutboxItem(std::string commandId, nlohmann::json command, std::int64_t createdAt) {
    OutboxItem item{std::move(commandId), std::move(command), createdAt, {}, {}};
    item.decoded = entryCommandFromJson(item.command);
    nlohmann::ordered_json stored;
    stored["commandId"] = item.commandId;
    stored["command"] = item.command;
    stored["createdAt"] = item.createdAt;
    item.text = stored.dump();
    return item;
}

std::optional<OutboxItem> outboxItemFromJson(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    auto id = value.find("commandId");
    auto command = value.find("command");
    auto createdAt = value.find("createdAt");
    if (id == value.end() || !id->is_string() || command == value.end() || !command->is_object() ||
        createdAt == value.end() || !createdAt->is_number()) {
        return std::nullopt;
    }
    const double at = createdAt->get<double>();
    if (!std::isfinite(at)) return std::nullopt;
    return makeOutboxItem(id->get<std::string>(), *command, static_cast<std::int64_t>(std::llround(at)));
}

} // namespace wrenfold
