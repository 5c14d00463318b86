#include "ui/entry/EntryCommands.h"

namespace wrenfold {

namespace {

nlohmann::json nullable(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json newEntry(const char* type, const std::string& entryId, const PickerValue& value,
                        const std::optional<std::string>& workItemId, const std::string& notes) {
    return {{"type", type},
            {"entryId", entryId},
            {"projectId", value.projectId},
            {"taskId", value.taskId},
            {"workItemId", nullable(workItemId)},
            {"notes", notes},
            {"billable", value.billable}};
}

} // namespace

nlohmann::json startCommand(const std::string& entryId, const PickerValue& value,
                            const std::optional<std::string>& workItemId, const std::string& notes,
                            const std::optional<std::string>& spentDate) {
    auto command = newEntry("start", entryId, value, workItemId, notes);
    if (spentDate) command["spentDate"] = *spentDate;
    return command;
}

nlohmann::json startAgainCommand(const std::string& entryId, const TimeEntry& entry) {
    return startCommand(entryId, {entry.projectId, entry.taskId, entry.billable}, entry.workItemId, entry.notes,
                        std::nullopt);
}

nlohmann::json createCommand(const std::string& entryId, const PickerValue& value,
                             const std::optional<std::string>& workItemId, const std::string& notes,
                             const std::string& spentDate, std::int64_t durationSeconds) {
    auto command = newEntry("create", entryId, value, workItemId, notes);
    command["spentDate"] = spentDate;
    command["durationSeconds"] = durationSeconds;
    return command;
}

nlohmann::json restartCommand(const std::string& entryId) { return {{"type", "restart"}, {"entryId", entryId}}; }

nlohmann::json stopCommand(const std::string& entryId) { return {{"type", "stop"}, {"entryId", entryId}}; }

nlohmann::json editCommand(const std::string& entryId, std::int64_t expectedVersion, nlohmann::json patch) {
    return {{"type", "edit"}, {"entryId", entryId}, {"expectedVersion", expectedVersion}, {"patch", std::move(patch)}};
}

nlohmann::json deleteCommand(const std::string& entryId, std::int64_t expectedVersion) {
    return {{"type", "delete"}, {"entryId", entryId}, {"expectedVersion", expectedVersion}};
}

} // namespace wrenfold
