#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/TimeEntry.h"

namespace wrenfold::testing_support {

// 2023-11-14T22:13:20Z: still the 14th in UTC, already the 15th in Auckland.
constexpr std::int64_t kNow = 1'700'000'000'000;

// A stopped entry of 600 seconds at version 3, changed a while before kNow.
inline TimeEntry makeEntry(std::string id, const std::function<void(TimeEntry&)>& tweak = {}) {
    TimeEntry e;
    e.id = std::move(id);
    e.workspaceId = "ws-1";
    e.userId = "u-1";
    e.projectId = "p-1";
    e.taskId = "t-1";
    e.notes = "";
    e.spentDate = "2023-11-14";
    e.accumulatedSeconds = 600;
    e.version = 3;
    e.createdAt = kNow - 1'000'000;
    e.updatedAt = kNow - 1'000'000;
    e.timezone = "UTC";
    if (tweak) {
        tweak(e);
    }
    return e;
}

inline TimeEntry runningEntryStartedAt(std::string id, std::int64_t startedAt) {
    return makeEntry(std::move(id), [&](TimeEntry& e) { e.timerStartedAt = startedAt; });
}

inline TimeEntry deletedEntry(std::string id) {
    return makeEntry(std::move(id), [](TimeEntry& e) { e.deletedAt = kNow - 5'000; });
}

inline TimeEntry lockedEntry(std::string id, const char* reason = "invoiced") {
    return makeEntry(std::move(id), [&](TimeEntry& e) { e.lockedReason = reason; });
}

} // namespace wrenfold::testing_support
