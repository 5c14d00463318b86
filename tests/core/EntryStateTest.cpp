/*
 * Tests the ordered collection of time entries, which can be searched by id and also tracks which
 * entries are running. Putting an entry replaces the one with the same id in its place or appends
 * a new one, and erasing closes the gap. List, id index and running set must agree after every
 * such change, so the tests mix these calls and then look from several sides. The last test takes
 * the collection through JSON and back.
 */
#include "core/EntryState.h"

#include <gtest/gtest.h>

#include "tests/core/EntryFixtures.h"

namespace wrenfold {
namespace {

using namespace testing_support;

// Reduces a state to its ids in list order, so that order can be compared on its own.
std::vector<std::string> ids(const EntryState& state) {
    std::vector<std::string> result;
    for (const TimeEntry& e : state.entries()) {
        result.push_back(e.id);
    }
    return result;
}

TEST(EntryState, KeepsInsertionOrderAndReplacesInPlace) {
    EntryState state;
    state.put(makeEntry("c"));
    state.put(makeEntry("a"));
    state.put(makeEntry("b"));
    state.put(makeEntry("a", [](TimeEntry& e) { e.notes = "changed"; }));
    EXPECT_EQ(ids(state), (std::vector<std::string>{"c", "a", "b"}));
    ASSERT_NE(state.find("a"), nullptr);
    EXPECT_EQ(state.find("a")->notes, "changed");
    EXPECT_EQ(state.find("zzz"), nullptr);
    EXPECT_EQ(state.size(), 3u);
}

TEST(EntryState, BuiltFromAListWithRepeatedIdsKeepsTheFirstPlaceAndTheLastValue) {
    // The second "x" overwrites the first in position 0, so "y" remains behind it and version 9
    // wins.
    const EntryState state({makeEntry("x"), makeEntry("y"), makeEntry("x", [](TimeEntry& e) { e.version = 9; })});
    EXPECT_EQ(ids(state), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(state.find("x")->version, 9);
}

TEST(EntryState, EraseKeepsTheOrderOfTheRestAndItsIndex) {
    EntryState state(
        {makeEntry("a"), runningEntryStartedAt("b", kNow), makeEntry("c"), runningEntryStartedAt("d", kNow)});
    // Everything behind "a" moves down by one, so both the id lookups and the running positions
    // have to follow: "b" goes from 1 to 0 and "d" from 3 to 2. The second erase finds nothing and
    // returns false.
    EXPECT_TRUE(state.erase("a"));
    EXPECT_FALSE(state.erase("a"));
    EXPECT_EQ(ids(state), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(state.find("c")->id, "c");
    EXPECT_EQ(state.find("d")->id, "d");
    ASSERT_NE(runningEntry(state), nullptr);
    EXPECT_EQ(runningEntry(state)->id, "b");
    EXPECT_TRUE(state.erase("b"));
    EXPECT_EQ(runningEntry(state)->id, "d");
    state.put(makeEntry("e"));
    EXPECT_EQ(ids(state), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_TRUE(state.erase("e"));
    EXPECT_TRUE(state.erase("d")); // the last entry, running
    EXPECT_EQ(runningEntry(state), nullptr);
    // After the last entry was erased, "f" takes the position "d" had. A leftover index or running
    // position from "d" would show up in the checks below.
    state.put(runningEntryStartedAt("f", kNow));
    EXPECT_EQ(ids(state), (std::vector<std::string>{"c", "f"}));
    EXPECT_EQ(runningEntry(state)->id, "f");
    EXPECT_EQ(state.find("f")->id, "f");
}

TEST(EntryState, RunningEntryIsTheFirstRunningInOrder) {
    struct Case {
        std::vector<TimeEntry> entries;
        const char* running; // null: none
    };
    // A start time alone does not make an entry running: this one is deleted too, so it has to be
    // passed over even when it comes first.
    const TimeEntry deletedButTimed = makeEntry("dt", [](TimeEntry& e) {
        e.timerStartedAt = kNow;
        e.deletedAt = kNow;
    });
    const Case cases[] = {
        {{}, nullptr},
        {{makeEntry("a"), makeEntry("b")}, nullptr},
        {{makeEntry("a"), runningEntryStartedAt("b", kNow)}, "b"},
        {{runningEntryStartedAt("late", kNow), runningEntryStartedAt("early", kNow - 99)}, "late"},
        {{deletedButTimed, runningEntryStartedAt("b", kNow)}, "b"},
        {{deletedButTimed}, nullptr},
    };
    for (const Case& c : cases) {
        const EntryState state(c.entries);
        const TimeEntry* running = runningEntry(state);
        if (c.running == nullptr) {
            EXPECT_EQ(running, nullptr);
        } else {
            ASSERT_NE(running, nullptr);
            EXPECT_EQ(running->id, c.running);
        }
    }
}

TEST(EntryState, ReplacingTracksWhetherAnEntryRuns) {
    EntryState state({makeEntry("a"), makeEntry("b")});
    state.put(runningEntryStartedAt("b", kNow));
    EXPECT_EQ(runningEntry(state)->id, "b");
    // "a" starts after "b" was put but stands before it in the list, so it becomes the running
    // entry. Two entries may run at once, and the state keeps both.
    state.put(runningEntryStartedAt("a", kNow));
    EXPECT_EQ(runningEntry(state)->id, "a");
    EXPECT_EQ(state.running().size(), 2u);
    state.put(makeEntry("a"));
    state.put(makeEntry("b"));
    EXPECT_EQ(runningEntry(state), nullptr);
    EXPECT_TRUE(state.running().empty());
}

TEST(EntryState, CopiesAreIndependent) {
    EntryState original({makeEntry("a"), makeEntry("b")});
    EntryState copy = original;
    copy.put(makeEntry("a", [](TimeEntry& e) { e.notes = "copy"; }));
    copy.put(makeEntry("c"));
    EXPECT_EQ(original.find("a")->notes, "");
    EXPECT_FALSE(original.contains("c"));
    EXPECT_EQ(copy.find("a")->notes, "copy");
    EXPECT_NE(original, copy);
    // Replacing in the original must not disturb the id index that the copy shares views with.
    original.put(makeEntry("b", [](TimeEntry& e) { e.notes = "orig"; }));
    EXPECT_EQ(copy.find("b")->notes, "");
    EXPECT_EQ(original.find("b")->notes, "orig");
}

TEST(EntryState, EqualityComparesValuesInOrder) {
    const EntryState ab({makeEntry("a"), makeEntry("b")});
    EXPECT_EQ(ab, EntryState({makeEntry("a"), makeEntry("b")}));
    // The same entries in another order are a different state.
    EXPECT_NE(ab, EntryState({makeEntry("b"), makeEntry("a")}));
    EXPECT_NE(ab, EntryState({makeEntry("a")}));
    EXPECT_NE(ab, EntryState({makeEntry("a"), makeEntry("b", [](TimeEntry& e) { e.version = 4; })}));
}

TEST(EntryStateJson, RoundTripsInOrderAndPassesOverBadMembers) {
    const EntryState state({makeEntry("z"), runningEntryStartedAt("a", kNow), deletedEntry("m")});
    // An ordered_json keeps the list order z, a, m; the plain json type would sort the keys and
    // lose it. The parse below uses the ordered type for the same reason.
    nlohmann::ordered_json json = toJson(state);
    EXPECT_EQ(json.begin().key(), "z");
    // A bad member costs only itself: the two added here are reported under their keys, in
    // document order, and the good entries still equal the original state.
    json["broken"] = {{"id", "broken"}};
    json["alsoBroken"] = 42;
    const EntriesRead read = entryStateFromJson(nlohmann::ordered_json::parse(json.dump()));
    EXPECT_EQ(read.state, state);
    EXPECT_EQ(read.problems, (std::vector<std::string>{"broken: Entry member \"workspaceId\" is missing",
                                                       "alsoBroken: Entry is not a JSON object"}));
    // A document that is not an object gives an empty state and a single problem instead of an
    // exception.
    const EntriesRead notAnObject = entryStateFromJson(nlohmann::ordered_json::array());
    EXPECT_TRUE(notAnObject.state.empty());
    EXPECT_EQ(notAnObject.problems.size(), 1u);
}

} // namespace
} // namespace wrenfold
