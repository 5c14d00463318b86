#include "sync/store/BootstrapRecord.h"

namespace wrenfold {

namespace {

std::optional<std::string> textAt(const nlohmann::json& object, const char* outer, const char* inner) {
    auto found = object.find(outer);
    if (found == object.end() || !found->is_object()) return std::nullopt;
    auto member = found->find(inner);
    if (member == found->end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

} // namespace

BootstrapPtr makeBootstrapRecord(nlohmann::json raw) {
    if (!raw.is_object()) return nullptr;
    auto record = std::make_shared<BootstrapRecord>();
    record->userId = textAt(raw, "user", "id");
    record->workspaceId = textAt(raw, "workspace", "id");
    auto zone = textAt(raw, "profile", "timezone");
    record->timezone = zone && !zone->empty() ? *zone : "UTC";
    record->role = textAt(raw, "workspace", "role").value_or("");
    record->text = raw.dump();
    record->raw = std::move(raw);
    return record;
}

} // namespace wrenfold
