/*
 * Checks the picker's logic below the Qt models. Bootstrap JSON becomes a sorted vector of
 * options, optionScores gives a parallel vector of scores, and buildPickerList turns both and a
 * query into rows for display. The list's positions map a display position to an option's index,
 * and the cursor holds such a position. A spot remembers where a position pointed, so it can be
 * found again in a list built from other scores.
 */
#include "ui/entry/PickerCursor.h"
#include "ui/entry/PickerList.h"
#include "ui/entry/PickerOption.h"

#include <gtest/gtest.h>

#include <map>

namespace wrenfold {
namespace {

using nlohmann::json;

json project(const std::string& id, const std::string& name, const std::string& client, json tasks,
             const json& extra = json::object()) {
    // The defaults describe a trackable, hourly project; extra is merged last, so it can replace a
    // default such as "archived" or add a field such as "canTrack".
    json p = {{"id", id},
              {"name", name},
              {"clientName", client},
              {"color", "#" + id},
              {"archived", false},
              {"billingType", "hourly"},
              {"tasks", std::move(tasks)}};
    p.update(extra);
    return p;
}

json assignment(const std::string& taskId, bool billable = true) {
    return {{"taskId", taskId}, {"billable", billable}};
}

json sampleBootstrap() {
    // Each project covers one rule: p2 also has an archived task, p3 an unknown one, p4 is
    // archived, p5 has canTrack false, and p6 has only an archived task. That leaves p2:dev,
    // p3:des, p1:des, p1:dev and p7:dev. A project without canTrack counts as trackable.
    return {
        {"tasks", json::array({{{"id", "dev"}, {"name", "Development"}, {"archived", false}},
                               {{"id", "des"}, {"name", "design"}, {"archived", false}},
                               {{"id", "old"}, {"name", "Old work"}, {"archived", true}}})},
        {"projects",
         json::array({project("p1", "Website", "Ölund", json::array({assignment("dev"), assignment("des", false)})),
                      project("p2", "app", "Acme", json::array({assignment("old"), assignment("dev")})),
                      project("p3", "Backend", "Acme", json::array({assignment("missing"), assignment("des")}),
                              {{"billingType", "non_billable"}}),
                      project("p4", "Archived", "Acme", json::array({assignment("dev")}), {{"archived", true}}),
                      project("p5", "Locked", "Acme", json::array({assignment("dev")}), {{"canTrack", false}}),
                      project("p6", "Empty", "Acme", json::array({assignment("old")})),
                      project("p7", "Zeta", "Zulu", json::array({assignment("dev")}), {{"canTrack", true}})})},
    };
}

std::vector<std::string> keys(const std::vector<PickerOption>& options) {
    std::vector<std::string> out;
    for (const auto& o : options) out.push_back(o.key);
    return out;
}

TEST(PickerOptions, SkipsUntrackableAndOrdersByClientProjectTaskWithCollation) {
    // Client decides first, then project, then task. "design" comes before "Development" for p1,
    // although an uppercase D is the smaller byte.
    const auto options = buildPickerOptions(sampleBootstrap(), false, "en");
    // Collation, not bytes: "app" sorts before "Backend", and "Ölund" before "Zulu".
    EXPECT_EQ(keys(options), (std::vector<std::string>{"p2:dev", "p3:des", "p1:des", "p1:dev", "p7:dev"}));
    const auto& website = options[2];
    EXPECT_EQ(website.projectName, "Website");
    EXPECT_EQ(website.taskName, "design");
    EXPECT_EQ(website.clientName, "Ölund");
    EXPECT_EQ(website.color, "#p1");
    EXPECT_FALSE(website.billable);
    EXPECT_TRUE(options[3].billable);
    EXPECT_EQ(website.searchLabel, "ölund website design");
    EXPECT_EQ(website.pairKeys, std::vector<std::string>{"p1:des"});
    EXPECT_EQ(website.tooltip(), "Website · design · Ölund");
}

TEST(PickerOptions, ProjectsOnlyKeepsFirstPairOfEachProject) {
    const auto options = buildPickerOptions(sampleBootstrap(), true, "en");
    EXPECT_EQ(keys(options), (std::vector<std::string>{"p2", "p3", "p1", "p7"}));
    const auto& website = options[2];
    EXPECT_TRUE(website.taskId.empty());
    EXPECT_TRUE(website.taskName.empty());
    EXPECT_EQ(website.searchLabel, "ölund website");
    // The option stands for the whole project but keeps the keys of both pairs, so a score
    // recorded for either task can count for it.
    EXPECT_EQ(website.pairKeys, (std::vector<std::string>{"p1:des", "p1:dev"}));
    // The first pair, p1:des, is not billable, so true can only come from the hourly project.
    EXPECT_TRUE(website.billable) << "billable from the project's billing type";
    EXPECT_FALSE(options[1].billable) << "non_billable project";
    EXPECT_EQ(website.tooltip(), "Website · Ölund");
}

TEST(PickerOptions, EmptyOrMalformedBootstrapGivesNoOptions) {
    // Null, missing lists, lists of the wrong type and a project without an id must all end in an
    // empty result, not in an exception.
    for (const json& bootstrap : {json(nullptr), json::object(), json{{"projects", "x"}, {"tasks", 3}},
                                  json{{"projects", json::array({json{{"name", "no id"}}})}}}) {
        EXPECT_TRUE(buildPickerOptions(bootstrap, false, "en").empty()) << bootstrap.dump();
    }
}

TEST(PickerOptions, FindsTheOptionOfAValue) {
    const auto options = buildPickerOptions(sampleBootstrap(), false, "en");
    EXPECT_EQ(findPickerOption(options, {"p1", "dev", true}, false), std::optional<std::size_t>{3});
    // p1 does have "old" among no assignments, so the project alone is not enough for a match
    // here.
    EXPECT_EQ(findPickerOption(options, {"p1", "old", true}, false), std::nullopt);
    const auto projects = buildPickerOptions(sampleBootstrap(), true, "en");
    // With projects only, the task of the value is ignored, so "anything" still finds p1 at index
    // 2.
    EXPECT_EQ(findPickerOption(projects, {"p1", "anything", true}, true), std::optional<std::size_t>{2});
    EXPECT_EQ(findPickerOption(projects, {"p4", "", true}, true), std::nullopt);
}

// Options named by their index for readable list expectations.
std::vector<PickerOption> numbered(std::size_t n) {
    // Names and search labels stay empty, so these options suit only lists built with a blank
    // query.
    std::vector<PickerOption> options(n);
    for (std::size_t i = 0; i < n; ++i) {
        options[i].key = "k" + std::to_string(i);
        options[i].pairKeys = {options[i].key};
    }
    return options;
}

std::vector<std::size_t> positions(const PickerList& list) { return list.positions; }

std::vector<std::string> headings(const PickerList& list) {
    std::vector<std::string> out;
    for (const auto& row : list.rows) {
        if (row.kind == PickerRow::Kind::Heading) out.push_back(row.heading);
    }
    return out;
}

TEST(PickerList, ScoresTakeTheBestPairOfAnOption) {
    auto options = numbered(3);
    // The option's own key is replaced by two pairs scoring 2 and 9. The result is the larger, 9,
    // and not their sum. "k1" is not known and gets 0.
    options[2].pairKeys = {"a", "b"};
    const std::map<std::string, double> known = {{"k0", 5}, {"a", 2}, {"b", 9}};
    const auto scores = optionScores(options, [&](const std::string& key) {
        const auto it = known.find(key);
        return it == known.end() ? 0.0 : it->second;
    });
    EXPECT_EQ(scores, (std::vector<double>{5, 0, 9}));
}

TEST(PickerList, RecentGroupHoldsAtMostFiveScoredOptionsThenAll) {
    const auto options = numbered(8);
    // Six options score above zero. Sorted they are 5, 2, 1, 3, 6 and 4, with the tie between 1
    // and 3 kept in option order, and the limit of five drops option 4 from "Recent". "All" then
    // repeats all eight, which makes 2 headings + 5 + 8 = 15 rows. The query of two spaces counts
    // as blank.
    const std::vector<double> scores = {0, 3, 7, 3, 1, 9, 2, 0};
    const auto list = buildPickerList(options, scores, "  ");
    EXPECT_EQ(headings(list), (std::vector<std::string>{"Recent", "All"}));
    EXPECT_EQ(positions(list), (std::vector<std::size_t>{5, 2, 1, 3, 6, 0, 1, 2, 3, 4, 5, 6, 7}));
    // Headings carry no position; option rows are numbered in display order.
    ASSERT_EQ(list.rows.size(), 15u);
    EXPECT_EQ(list.rows[0].kind, PickerRow::Kind::Heading);
    EXPECT_EQ(list.rows[6].kind, PickerRow::Kind::Heading);
    EXPECT_EQ(list.rows[7].position, 5);
    EXPECT_EQ(list.rows[7].option, 0u);
}

TEST(PickerList, ASpotIsFoundAgainInAListBuiltFromNewScores) {
    const auto options = numbered(4);
    // A position is turned into a spot with the before scores and looked up again with the after
    // scores. An option can be listed under both "Recent" and "All", so a spot has to tell the two
    // apart, yet fall back to "All" when its option is no longer recent.
    struct Case {
        const char* name;
        std::vector<double> before;
        int position;
        std::vector<double> after;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"same group", {0, 5, 0, 0}, 4, {0, 5, 0, 0}, 4},                    // option 3 under "All"
        {"recent and all keep their own", {0, 5, 0, 0}, 0, {0, 5, 0, 0}, 0}, // option 1 under "Recent"
        {"all without headings gains recent", {0, 0, 0, 0}, 2, {0, 5, 0, 0}, 3},
        {"all loses recent", {0, 5, 0, 0}, 4, {0, 0, 0, 0}, 3},
        {"dropped out of recent, still under all", {0, 5, 0, 0}, 0, {0, 0, 0, 0}, 1},
        {"moved up within recent", {3, 5, 0, 0}, 1, {9, 5, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        const auto spot = pickerSpot(buildPickerList(options, c.before, ""), options, c.position);
        ASSERT_TRUE(spot.has_value()) << c.name;
        EXPECT_EQ(pickerPosition(buildPickerList(options, c.after, ""), options, *spot), c.expected) << c.name;
    }
    // Four options give positions 0 to 3, so 9 points at nothing.
    EXPECT_FALSE(pickerSpot(buildPickerList(options, {0, 0, 0, 0}, ""), options, 9).has_value());
    // Only k0 and k1 remain, so a spot naming k3 has no position.
    const std::vector<PickerOption> fewer(options.begin(), options.begin() + 2);
    EXPECT_EQ(pickerPosition(buildPickerList(fewer, {0, 0}, ""), fewer, {"", options[3].key}), std::nullopt);
}

TEST(PickerList, WithoutScoresOneGroupWithoutHeading) {
    const auto list = buildPickerList(numbered(3), {0, 0, 0}, "");
    EXPECT_TRUE(headings(list).empty());
    EXPECT_EQ(positions(list), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(buildPickerList({}, {}, "").empty());
}

TEST(PickerList, SearchNeedsEveryTermInAnyNameAndOrdersByScore) {
    auto options = buildPickerOptions(sampleBootstrap(), false, "en");
    // p2:dev, p3:des, p1:des, p1:dev, p7:dev
    const std::vector<double> scores = {1, 0, 0, 8, 0};
    struct Case {
        const char* query;
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        {"DEV", {3, 0, 4}}, {"web des", {2}},     {"des  web", {2}}, {"ölu dev", {3}},
        {"ÖLU", {3, 2}},    {"acme design", {1}}, {"nothing", {}},
    };
    for (const auto& c : cases) {
        const auto list = buildPickerList(options, scores, c.query);
        EXPECT_TRUE(headings(list).empty()) << c.query;
        EXPECT_EQ(positions(list), c.expected) << c.query;
    }
}

TEST(PickerList, DefaultIsTheBestScoreElseTheFirstOption) {
    struct Case {
        std::vector<double> scores;
        std::optional<std::size_t> expected;
    };
    // All zeros give the first option, a tie such as 9 and 9 goes to the earlier index, and no
    // options give no default.
    const Case cases[] = {
        {{}, std::nullopt},
        {{0, 0}, 0},
        {{0, 4, 9, 9}, 2},
        {{3, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(defaultPickerOption(c.scores), c.expected);
}

TEST(PickerCursor, MovesWithoutWrappingAndCrossesFromRecentToAll) {
    const auto list = buildPickerList(numbered(4), {0, 5, 0, 0}, "");
    ASSERT_EQ(positions(list), (std::vector<std::size_t>{1, 0, 1, 2, 3}));
    PickerCursor cursor;
    cursor.up();
    EXPECT_EQ(cursor.active(), 0);
    cursor.down(list.positions.size());
    // The cursor moves over positions, so one step down from the only recent option lands on the
    // first one under "All" without stopping at the heading.
    EXPECT_EQ(list.positions[static_cast<std::size_t>(cursor.active())], 0u) << "first of All after the recent one";
    for (int i = 0; i < 10; ++i) cursor.down(list.positions.size());
    EXPECT_EQ(cursor.active(), 4);
    // Only 0 to 4 exist in this list of five positions, so 9 is ignored.
    cursor.hover(9, list.positions.size());
    EXPECT_EQ(cursor.active(), 4) << "hovering nothing keeps the position";
    cursor.hover(2, list.positions.size());
    EXPECT_EQ(cursor.active(), 2);
    cursor.reset();
    EXPECT_EQ(cursor.active(), 0);
    EXPECT_TRUE(cursor.valid(1));
    EXPECT_FALSE(cursor.valid(0)) << "Enter on an empty list chooses nothing";
}

} // namespace
} // namespace wrenfold
