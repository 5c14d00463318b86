#include "core/RecencyScores.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wrenfold {

namespace {

constexpr std::int64_t kMsPerUse = std::int64_t{30} * 60 * 1000;
constexpr std::int64_t kMaxUses = 50;

std::optional<std::int64_t> wholeMs(const nlohmann::json& item, const char* key) {
    const auto it = item.find(key);
    if (it == item.end() || !it->is_number()) {
        return std::nullopt;
    }
    const double value = it->get<double>();
    if (!std::isfinite(value) || std::fabs(value) > 9e15) {
        return std::nullopt;
    }
    return std::llround(value);
}

// Last use plus 30 minutes per use, at most 50; held at the ends of the range for values from
// outside that no real use has.
std::int64_t score(std::int64_t lastUsedAt, std::int64_t count) {
    const std::int64_t bonus =
        std::max(std::min(count, kMaxUses), std::numeric_limits<std::int64_t>::min() / kMsPerUse) * kMsPerUse;
    std::int64_t sum = 0;
    if (__builtin_add_overflow(lastUsedAt, bonus, &sum)) {
        return bonus > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

} // namespace

std::string pairKey(std::string_view projectId, std::string_view taskId) {
    std::string key;
    key.reserve(projectId.size() + 1 + taskId.size());
    key += projectId;
    key += ':';
    key += taskId;
    return key;
}

std::vector<RecentUse> recentUsesFromBootstrap(const nlohmann::json& bootstrap) {
    std::vector<RecentUse> uses;
    if (!bootstrap.is_object()) {
        return uses;
    }
    const auto recent = bootstrap.find("recent");
    if (recent == bootstrap.end() || !recent->is_array()) {
        return uses;
    }
    for (const nlohmann::json& item : *recent) {
        if (!item.is_object()) {
            continue;
        }
        const auto project = item.find("projectId");
        const auto task = item.find("taskId");
        if (project == item.end() || task == item.end() || !project->is_string() || !task->is_string()) {
            continue;
        }
        uses.push_back(RecentUse{project->get<std::string>(), task->get<std::string>(),
                                 wholeMs(item, "lastUsedAt").value_or(0), wholeMs(item, "count")});
    }
    return uses;
}

std::unordered_map<std::string, std::int64_t> recencyScores(std::span<const RecentUse> recent,
                                                            const EntryState& entries) {
    struct Use {
        std::int64_t last = 0;
        std::optional<std::int64_t> count;
    };
    std::unordered_map<std::string, Use> uses;
    for (const RecentUse& item : recent) {
        uses[pairKey(item.projectId, item.taskId)] = Use{item.lastUsedAt, item.count};
    }
    for (const TimeEntry& entry : entries.entries()) {
        if (isDeleted(entry)) {
            continue;
        }
        Use& use = uses[pairKey(entry.projectId, entry.taskId)];
        use.last = std::max(use.last, entry.updatedAt);
        if (!use.count) {
            use.count = 1;
        }
    }
    std::unordered_map<std::string, std::int64_t> scores;
    scores.reserve(uses.size());
    for (const auto& [key, use] : uses) {
        scores.emplace(key, score(use.last, use.count.value_or(1)));
    }
    return scores;
}

std::unordered_map<std::string, std::int64_t> recencyScores(const nlohmann::json& bootstrap,
                                                            const EntryState& entries) {
    return recencyScores(recentUsesFromBootstrap(bootstrap), entries);
}

} // namespace wrenfold
