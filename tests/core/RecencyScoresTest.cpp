/*
 * Scores order project and task pairs by how recently and how often they were used. Uses listed in
 * the bootstrap JSON are read leniently, then merged with the entries at hand: the later time
 * wins, and the count adds a capped bonus. The tests give both sources directly and compare exact
 * sums, so a change to the bonus, the cap or the merge shows up in the numbers.
 */
#include "core/RecencyScores.h"

#include <gtest/gtest.h>

#include "tests/core/EntryFixtures.h"

namespace wrenfold {
namespace {

using namespace testing_support;

constexpr std::int64_t kMinute = 60'000;
// One use weighs as much as half an hour of recency.
constexpr std::int64_t kUse = 30 * kMinute;

TimeEntry usedAt(std::string id, std::string project, std::string task, std::int64_t updatedAt, bool deleted = false) {
    return makeEntry(std::move(id), [&](TimeEntry& e) {
        e.projectId = project;
        e.taskId = task;
        e.updatedAt = updatedAt;
        // A deleted entry keeps its updatedAt, so only deletedAt can be the reason for leaving it
        // out.
        if (deleted) {
            e.deletedAt = updatedAt;
        }
    });
}

TEST(PairKey, JoinsWithAColon) {
    EXPECT_EQ(pairKey("p-1", "t-1"), "p-1:t-1");
    EXPECT_EQ(pairKey("", ""), ":");
}

TEST(RecencyScores, ScoresLastUsePlusCappedUses) {
    const nlohmann::json bootstrap = nlohmann::json::parse(R"({
        "recent": [
            {"projectId": "often", "taskId": "t", "lastUsedAt": 1000000, "count": 60},
            {"projectId": "twice", "taskId": "t", "lastUsedAt": 5000, "count": 2},
            {"projectId": "nocount", "taskId": "t", "lastUsedAt": 7000},
            {"projectId": "bad"},
            "junk"
        ]})");
    const EntryState entries({
        usedAt("1", "twice", "t", 9000),      // later than the bootstrap's last use
        usedAt("2", "twice", "t", 4000),      // earlier: ignored
        usedAt("3", "fresh", "t", 2000),      // no bootstrap item: counts 1
        usedAt("4", "gone", "t", 99999, true) // deleted: not counted
    });
    const auto scores = recencyScores(bootstrap, entries);
    // 60 uses count as 50, which gives 1000000 + 50 * 1800000 = 91000000.
    EXPECT_EQ(scores.at("often:t"), 1000000 + 50 * kUse);
    // The later entry moves the time from 5000 to 9000 but adds no use: the bootstrap's count of 2
    // stands, giving 3609000.
    EXPECT_EQ(scores.at("twice:t"), 9000 + 2 * kUse);
    EXPECT_EQ(scores.at("nocount:t"), 7000 + kUse);
    EXPECT_EQ(scores.at("fresh:t"), 2000 + kUse);
    EXPECT_FALSE(scores.contains("gone:t"));
    EXPECT_FALSE(scores.contains("bad:"));
    // The exact size also rules out a key made from "junk" or from the item without a task.
    EXPECT_EQ(scores.size(), 4u);
}

TEST(RecencyScores, OftenUsedAnHourAgoRanksAboveOnceAMinuteAgo) {
    const std::int64_t now = kNow;
    // Counted from now, the frequent pair scores -60 + 50 * 30 = 1440 minutes and the other -1 +
    // 30 = 29.
    const std::vector<RecentUse> recent{{"often", "t", now - 60 * kMinute, 60}, {"once", "t", now - kMinute, 1}};
    const auto scores = recencyScores(recent, EntryState());
    EXPECT_GT(scores.at("often:t"), scores.at("once:t"));
}

TEST(RecencyScores, WithoutABootstrapOnlyEntriesCount) {
    const EntryState entries({usedAt("1", "p", "t", 100), usedAt("2", "p", "t", 300), usedAt("3", "q", "t", 200)});
    for (const nlohmann::json& bootstrap :
         {nlohmann::json(nullptr), nlohmann::json::object(), nlohmann::json::parse(R"({"recent": 5})")}) {
        const auto scores = recencyScores(bootstrap, entries);
        // Two entries for the same pair still count as a single use; only the later time, 300, is
        // taken.
        EXPECT_EQ(scores.at("p:t"), 300 + kUse) << bootstrap.dump();
        EXPECT_EQ(scores.at("q:t"), 200 + kUse);
    }
}

TEST(RecencyScores, ReadsRecentUsesLeniently) {
    const auto uses = recentUsesFromBootstrap(nlohmann::json::parse(R"({"recent": [
        {"projectId": "p", "taskId": "t", "lastUsedAt": 12.0, "count": 3},
        {"projectId": "p", "taskId": 5},
        {"projectId": "q", "taskId": "u", "lastUsedAt": "yesterday", "count": "many"}
    ]})"));
    // The item with a numeric taskId is dropped, since no pair can be formed from it. In the last
    // item only the time and count are unusable, so it stays with time 0 and no count.
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[0], (RecentUse{"p", "t", 12, 3}));
    EXPECT_EQ(uses[1], (RecentUse{"q", "u", 0, std::nullopt}));
}

} // namespace
} // namespace wrenfold
