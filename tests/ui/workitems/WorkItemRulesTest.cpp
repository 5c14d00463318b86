// Reading the service's work items, suggestions, the keyboard's active row and the project a
// picked work item moves the entry form to.
#include "tests/ui/workitems/FakeWorkItemSource.h"
#include "ui/workitems/ProjectSwitch.h"
#include "ui/workitems/SuggestionCursor.h"
#include "ui/workitems/WorkItemSuggestions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace wrenfold {
namespace {

using nlohmann::json;
using test::workItemJson;
using test::workItemsAnswer;

std::vector<std::int64_t> numbersOf(const std::vector<WorkItem>& items) {
    std::vector<std::int64_t> numbers;
    for (const auto& item : items) numbers.push_back(item.number);
    return numbers;
}

TEST(OpenWorkItemsTest, KeepsTheOpenItemsInTheAnswersOrder) {
    const auto items = openWorkItems(workItemsAnswer({
        workItemJson("w3", 3, "Third", "todo", {"u1", "u2"}, 9, "p1"),
        workItemJson("w1", 1, "Done already", "done"),
        workItemJson("w2", 2, "Second", "in_progress", {}, 1),
    }));
    ASSERT_TRUE(items);
    ASSERT_EQ(numbersOf(*items), (std::vector<std::int64_t>{3, 2})) << "done items are never offered";
    EXPECT_EQ((*items)[0], (WorkItem{"w3", 3, "Third", "todo", {"u1", "u2"}, 9, "p1"}));
    EXPECT_EQ((*items)[1].projectId, std::nullopt);
}

TEST(OpenWorkItemsTest, LeavesOutItemsThatCannotBeShownOrLinked) {
    json odd = workItemJson("w5", 5, "Odd members");
    odd["assigneeIds"] = json::array({"u1", 7, nullptr});
    odd["projectId"] = nullptr;
    odd.erase("position");
    odd.erase("status");
    const auto items = openWorkItems(workItemsAnswer({
        json{{"number", 1}, {"title", "no id"}},
        json{{"id", ""}, {"number", 1}, {"title", "empty id"}},
        json{{"id", "w2"}, {"number", "2"}, {"title", "number as text"}},
        json{{"id", "w3"}, {"number", 3.5}, {"title", "fraction"}},
        json{{"id", "w4"}, {"number", 4}},
        json("not an object"),
        odd,
    }));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    const auto& item = items->front();
    EXPECT_EQ(item.assigneeIds, (std::vector<std::string>{"u1"}));
    EXPECT_EQ(item.projectId, std::nullopt);
    EXPECT_EQ(item.status, "") << "no status is not done";
    EXPECT_TRUE(std::isinf(item.position)) << "without a position it sorts last";
}

TEST(OpenWorkItemsTest, AnAnswerWithoutAListIsNoList) {
    for (const json& answer : {json(nullptr), json::array(), json{{"items", nullptr}}, json{{"items", "x"}},
                               json{{"work", json::array()}}}) {
        EXPECT_EQ(openWorkItems(answer), std::nullopt) << answer.dump();
    }
    EXPECT_EQ(openWorkItems(workItemsAnswer({})), std::vector<WorkItem>{});
}

class SuggestionsTest : public ::testing::Test {
protected:
    // In the list's (the service's) order.
    const std::vector<WorkItem> items = *openWorkItems(workItemsAnswer({
        workItemJson("a", 12, "Fix login redirect", "in_progress", {"u1"}, 5),
        workItemJson("b", 7, "Write release notes", "review", {"u1"}, 1),
        workItemJson("c", 120, "Update pricing page", "todo", {"u1", "u2"}, 2),
        workItemJson("d", 31, "Migrate analytics", "todo", {"u2"}, 0),
        workItemJson("e", 45, "Plan Q3 (12 weeks)", "todo", {"u1"}, 1),
        workItemJson("f", 8, "Second in progress", "in_progress", {"u1"}, 1),
        workItemJson("g", 9, "Été: blocked", "blocked", {"u1"}, 0),
    }));
};

TEST_F(SuggestionsTest, NothingTypedListsTheUsersOwnItemsByStatusThenPosition) {
    struct Case {
        std::string text;
        std::optional<std::string> user;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {"", "u1", {8, 12, 7, 9}}, // in progress by position, review, then the rest by position; four at most
        {"   ", "u1", {8, 12, 7, 9}},
        {"#", "u1", {8, 12, 7, 9}},   // the hash alone is no query
        {" # ", "u1", {8, 12, 7, 9}}, // nor with spaces around it
        {"", "u2", {31, 120}},
        {"", std::nullopt, {}}, // no user id: no own items
        {"", "", {}},
        {"", "nobody", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbersOf(suggestWorkItems(items, c.text, c.user)), c.expected)
            << "'" << c.text << "' for " << c.user.value_or("(none)");
    }
}

TEST_F(SuggestionsTest, TypedWordsMatchTheNumberAndTitleInListOrder) {
    const std::pair<std::string, std::vector<std::int64_t>> cases[] = {
        {"#12", {12, 120, 45}},     // the number, a longer number and a title holding it
        {"12", {12, 120, 45}},      // the hash is optional
        {"  #12  ", {12, 120, 45}}, // trimmed before the hash comes off
        {"##12", {}},               // only one hash comes off
        {"FIX login", {12}},        // case does not matter
        {"login fix", {12}},        // nor the order of the words
        {"release 7", {7}},         // number and title together
        {"7 write", {7}},           // "{number} {title}" as one text
        {"e", {12, 7, 120, 31}},    // more than four: the first four in list order
        {"  Pricing  ", {120}},     //
        {"été", {9}},               // lower-casing beyond ASCII
        {"ÉTÉ BLOCKED", {9}},       //
        {"redirect nothing", {}},   // every word must match
        {"#12 fix", {12}},          //
        {"pricing\tpage", {120}},   // any white space splits words
        {"fix\u00a0login", {12}},   // including no-break space
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(numbersOf(suggestWorkItems(items, text, "u1")), expected) << "'" << text << "'";
    }
    EXPECT_EQ(numbersOf(suggestWorkItems(items, "fix", std::nullopt)), (std::vector<std::int64_t>{12}))
        << "typed words search every open item, whoever's it is";
}

TEST(WorkItemQueryTest, TrimsLowerCasesAndDropsOneLeadingHash) {
    EXPECT_EQ(workItemQuery("  #ABC 12 "), "abc 12");
    EXPECT_EQ(workItemQuery("##x"), "#x");
    EXPECT_EQ(workItemQuery("a#b"), "a#b");
    EXPECT_EQ(workItemQuery(""), "");
}

TEST_F(SuggestionsTest, AProjectNarrowsTheItemsAndNoneKeepsThemAll) {
    const auto scoped = *openWorkItems(workItemsAnswer({
        workItemJson("a", 1, "One", "todo", {"u1"}, 0, "p1"),
        workItemJson("b", 2, "Two", "todo", {"u1"}, 0, "p2"),
        workItemJson("c", 3, "Three", "todo", {"u1"}, 0),
        workItemJson("d", 4, "Four", "todo", {"u1"}, 0, "p1"),
    }));
    EXPECT_EQ(numbersOf(workItemsOfProject(scoped, "p1")), (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(numbersOf(workItemsOfProject(scoped, "p9")), (std::vector<std::int64_t>{}));
    EXPECT_EQ(numbersOf(workItemsOfProject(scoped, std::nullopt)), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(numbersOf(workItemsOfProject(scoped, "")), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST(SuggestionCursorTest, KeysMoveTheActiveRowAndEnterPicksIt) {
    using Key = SuggestionCursor::Key;
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::size_t rows;
        std::optional<std::size_t> active; // after the keys
        bool lastHandled;
        std::optional<std::size_t> lastPick;
    };
    const Case cases[] = {
        {"down from none goes to the first", {Key::Down}, 3, 0, true, std::nullopt},
        {"down stops at the last", {Key::Down, Key::Down, Key::Down, Key::Down}, 3, 2, true, std::nullopt},
        {"up from the first goes to none", {Key::Down, Key::Up}, 3, std::nullopt, true, std::nullopt},
        {"up moves back", {Key::Down, Key::Down, Key::Up}, 3, 0, true, std::nullopt},
        {"up from none stays at none", {Key::Up}, 3, std::nullopt, true, std::nullopt},
        {"enter without an active row is the field's", {Key::Enter}, 3, std::nullopt, false, std::nullopt},
        {"enter picks the active row", {Key::Down, Key::Down, Key::Enter}, 3, std::nullopt, true, 1},
        {"no rows: nothing is handled", {Key::Down}, 0, std::nullopt, false, std::nullopt},
        {"no rows: enter is the field's", {Key::Enter}, 0, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SuggestionCursor cursor;
        SuggestionCursor::Outcome last;
        for (const auto key : c.keys) last = cursor.press(key, c.rows);
        EXPECT_EQ(cursor.active(), c.active) << c.name;
        EXPECT_EQ(last.handled, c.lastHandled) << c.name;
        EXPECT_EQ(last.pick, c.lastPick) << c.name;
    }
}

TEST(SuggestionCursorTest, AShrinkingListKeepsTheActiveRowOnIt) {
    SuggestionCursor cursor;
    for (int i = 0; i < 3; ++i) (void)cursor.press(SuggestionCursor::Key::Down, 4);
    cursor.clamp(2);
    EXPECT_EQ(cursor.active(), 1u);
    cursor.clamp(0);
    EXPECT_EQ(cursor.active(), std::nullopt);
    (void)cursor.press(SuggestionCursor::Key::Down, 4);
    cursor.reset();
    EXPECT_EQ(cursor.active(), std::nullopt) << "a new text goes back to no active row";
}

class ProjectSwitchTest : public ::testing::Test {
protected:
    const json bootstrap = {
        {"projects",
         json::array({
             {{"id", "p1"},
              {"archived", false},
              {"tasks",
               json::array({{{"taskId", "t1"}, {"billable", true}}, {{"taskId", "t2"}, {"billable", false}}})}},
             {{"id", "p2"},
              {"archived", false},
              {"canTrack", true},
              {"tasks",
               json::array({{{"taskId", "t3"}, {"billable", false}}, {{"taskId", "t2"}, {"billable", true}}})}},
             {{"id", "archived"}, {"archived", true}, {"tasks", json::array({{{"taskId", "t1"}, {"billable", true}}})}},
             {{"id", "untrackable"},
              {"archived", false},
              {"canTrack", false},
              {"tasks", json::array({{{"taskId", "t1"}, {"billable", true}}})}},
             {{"id", "unassigned"}, {"archived", false}, {"tasks", json::array()}},
             {{"id", "p6"}, {"tasks", json::array({"junk", {{"taskId", "t3"}, {"billable", true}}})}},
         })},
    };

    static WorkItem itemOf(std::optional<std::string> projectId) {
        return WorkItem{"w1", 1, "Item", "todo", {}, 0, std::move(projectId)};
    }
};

TEST_F(ProjectSwitchTest, MovesToTheItemsTrackableProjectKeepingTheTaskType) {
    const PickerValue current{"p1", "t2", false};
    struct Case {
        const char* name;
        std::optional<std::string> project;
        std::optional<PickerValue> current;
        std::optional<PickerValue> expected;
    };
    const Case cases[] = {
        {"keeps the task type the project has", "p2", current, PickerValue{"p2", "t2", true}},
        {"else the project's first assignment", "p2", PickerValue{"p1", "t1", true}, PickerValue{"p2", "t3", false}},
        {"nothing shown yet: the first assignment", "p2", std::nullopt, PickerValue{"p2", "t3", false}},
        {"unreadable assignments are skipped", "p6", current, PickerValue{"p6", "t3", true}},
        {"the project already shown: left alone", "p1", current, std::nullopt},
        {"archived: left alone", "archived", current, std::nullopt},
        {"not trackable: left alone", "untrackable", current, std::nullopt},
        {"no task assignments: left alone", "unassigned", current, std::nullopt},
        {"unknown project: left alone", "p404", current, std::nullopt},
        {"no project: left alone", std::nullopt, current, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(projectSwitchFor(itemOf(c.project), bootstrap, c.current), c.expected) << c.name;
    }
    EXPECT_EQ(projectSwitchFor(itemOf("p2"), json(nullptr), current), std::nullopt) << "no workspace loaded";
}

} // namespace
} // namespace wrenfold
