#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/EntryState.h"

namespace wrenfold {

// "projectId:taskId": keys project-and-task pairs wherever they are counted or ranked.
std::string pairKey(std::string_view projectId, std::string_view taskId);

// One item of the bootstrap record's `recent` list.
struct RecentUse {
    std::string projectId;
    std::string taskId;
    std::int64_t lastUsedAt = 0;
    std::optional<std::int64_t> count;
    bool operator==(const RecentUse&) const = default;
};

// The bootstrap's `recent` items; none for a null bootstrap. Items without a text projectId and
// taskId are passed over; a missing lastUsedAt reads as 0 and a missing count as none.
std::vector<RecentUse> recentUsesFromBootstrap(const nlohmann::json& bootstrap);

// Pair key to score (higher ranks first): the last use in epoch milliseconds plus 30 minutes for
// each use, at most 50; a pair without a count counts 1. Deleted entries do not count.
std::unordered_map<std::string, std::int64_t> recencyScores(std::span<const RecentUse> recent,
                                                            const EntryState& entries);
std::unordered_map<std::string, std::int64_t> recencyScores(const nlohmann::json& bootstrap, const EntryState& entries);

} // namespace wrenfold
