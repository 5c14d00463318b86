#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/Decoded.h"

namespace wrenfold {

// One time entry, exchanged with the service and cached under these JSON keys.
// Times are epoch milliseconds on the server-corrected clock; durations are seconds.
struct TimeEntry {
    std::string id;
    std::string workspaceId;
    std::string userId;
    std::string projectId;
    std::string taskId;
    std::optional<std::string> workItemId;
    std::string notes;
    bool billable = false;
    std::string spentDate;         // YYYY-MM-DD in the user's profile time zone
    double accumulatedSeconds = 0; // not counting the span running now
    std::optional<std::int64_t> timerStartedAt;
    std::optional<std::string> lockedReason;
    std::int64_t version = 1;
    std::optional<std::int64_t> deletedAt;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::string timezone;

    bool operator==(const TimeEntry&) const = default;
};

// True when the day is closed for changes.
using DayLockPredicate = std::function<bool(std::string_view day)>;

bool isRunning(const TimeEntry& entry);
bool isDeleted(const TimeEntry& entry);
// Locked by its own reason, or by the day-lock predicate when one is given.
bool isEntryLocked(const TimeEntry& entry, const DayLockPredicate& isDateLocked = {});

// Every key is written; "none" is null.
nlohmann::ordered_json toJson(const TimeEntry& entry);
// A nullable member that is absent reads as null; any other missing or mistyped member is refused.
Decoded<TimeEntry> timeEntryFromJson(const nlohmann::json& json);

} // namespace wrenfold
