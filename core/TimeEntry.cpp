#include "core/TimeEntry.h"

#include "core/JsonFields.h"

namespace wrenfold {

namespace {

// 1970-01-01T00:00:00.000Z to 9999-12-31T23:59:59.999Z: every time an entry can truly carry,
// and far enough inside the 64-bit range that sums and differences of two stay defined.
constexpr std::int64_t kLatestTimeMs = 253402300799999;
// Versions go up by one per change; 2^53 keeps them exact in a JavaScript peer's numbers.
constexpr std::int64_t kLargestVersion = 9007199254740992;

void checkTime(JsonFields& fields, std::string_view key, std::optional<std::int64_t> ms) {
    if (ms && (*ms < 0 || *ms > kLatestTimeMs)) {
        fields.wrongType(key, "a time between the years 1970 and 9999");
    }
}

template <typename T> nlohmann::ordered_json orNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

bool isRunning(const TimeEntry& entry) { return entry.timerStartedAt.has_value() && !entry.deletedAt.has_value(); }

bool isDeleted(const TimeEntry& entry) { return entry.deletedAt.has_value(); }

bool isEntryLocked(const TimeEntry& entry, const DayLockPredicate& isDateLocked) {
    return entry.lockedReason.has_value() || (isDateLocked && isDateLocked(entry.spentDate));
}

nlohmann::ordered_json toJson(const TimeEntry& entry) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = entry.id;
    json["workspaceId"] = entry.workspaceId;
    json["userId"] = entry.userId;
    json["projectId"] = entry.projectId;
    json["taskId"] = entry.taskId;
    json["workItemId"] = orNull(entry.workItemId);
    json["notes"] = entry.notes;
    json["billable"] = entry.billable;
    json["spentDate"] = entry.spentDate;
    json["accumulatedSeconds"] = jsonNumber(entry.accumulatedSeconds);
    json["timerStartedAt"] = orNull(entry.timerStartedAt);
    json["lockedReason"] = orNull(entry.lockedReason);
    json["version"] = entry.version;
    json["deletedAt"] = orNull(entry.deletedAt);
    json["createdAt"] = entry.createdAt;
    json["updatedAt"] = entry.updatedAt;
    json["timezone"] = entry.timezone;
    return json;
}

Decoded<TimeEntry> timeEntryFromJson(const nlohmann::json& json) {
    JsonFields fields(json, "Entry");
    TimeEntry entry;
    entry.id = fields.string("id");
    entry.workspaceId = fields.string("workspaceId");
    entry.userId = fields.string("userId");
    entry.projectId = fields.string("projectId");
    entry.taskId = fields.string("taskId");
    entry.workItemId = fields.nullableString("workItemId");
    entry.notes = fields.string("notes");
    entry.billable = fields.boolean("billable");
    entry.spentDate = fields.string("spentDate");
    entry.accumulatedSeconds = fields.number("accumulatedSeconds");
    entry.timerStartedAt = fields.nullableTimeMs("timerStartedAt");
    entry.lockedReason = fields.nullableString("lockedReason");
    entry.version = fields.integer("version");
    entry.deletedAt = fields.nullableTimeMs("deletedAt");
    entry.createdAt = fields.timeMs("createdAt");
    entry.updatedAt = fields.timeMs("updatedAt");
    entry.timezone = fields.string("timezone");
    checkTime(fields, "timerStartedAt", entry.timerStartedAt);
    checkTime(fields, "deletedAt", entry.deletedAt);
    checkTime(fields, "createdAt", entry.createdAt);
    checkTime(fields, "updatedAt", entry.updatedAt);
    if (entry.version < 0 || entry.version > kLargestVersion) {
        fields.wrongType("version", "a whole number from 0 to 2^53");
    }
    if (fields.failed()) {
        return Decoded<TimeEntry>::failure(fields.error());
    }
    return Decoded<TimeEntry>::success(std::move(entry));
}

} // namespace wrenfold
