/*
 * Tests the hash index that maps an entry id to its position in a list. The index refers to id
 * text stored elsewhere, so the strings must outlive their use in it or be replaced through rekey.
 * Removing a list element takes two calls, erase for the id and then shiftDownAbove for the
 * positions behind it.
 */
#include "core/EntryIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace wrenfold {
namespace {

// Random inserts and erases checked against std::map, with ids that collide in the low bits often
// enough to exercise the probe runs and the back-shifting on erase.
TEST(EntryIndex, AgreesWithAPlainMapThroughInsertsAndErases) {
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(12345);
    std::vector<std::string> texts;
    for (int i = 0; i < 600; ++i) {
        // All ids are stored before the first insert, because a growing vector would move the
        // strings that the index refers to.
        texts.push_back("id-" + std::to_string(i));
    }
    EntryIndex index;
    std::map<std::string, std::size_t> reference;
    for (int step = 0; step < 20000; ++step) {
        const std::string& id = texts[random() % texts.size()];
        if (reference.contains(id) && random() % 2 == 0) {
            index.erase(id);
            reference.erase(id);
        } else if (!reference.contains(id)) {
            const std::size_t position = random() % 100000;
            index.insert(id, position);
            reference[id] = position;
        }
        ASSERT_EQ(index.size(), reference.size());
    }
    for (const std::string& id : texts) {
        const auto it = reference.find(id);
        EXPECT_EQ(index.find(id), it == reference.end() ? EntryIndex::npos : it->second) << id;
    }
}

TEST(EntryIndex, ShiftsPositionsAboveAnErasedOne) {
    EntryIndex index;
    const std::string ids[] = {"a", "b", "c", "d"};
    for (std::size_t i = 0; i < 4; ++i) {
        index.insert(ids[i], i);
    }
    index.erase("b");
    // Position 1 is free after the erase, so "c" moves from 2 to 1 and "d" from 3 to 2, while "a"
    // at 0 stays.
    index.shiftDownAbove(1);
    EXPECT_EQ(index.find("a"), 0u);
    EXPECT_EQ(index.find("b"), EntryIndex::npos);
    EXPECT_EQ(index.find("c"), 1u);
    EXPECT_EQ(index.find("d"), 2u);
}

TEST(EntryIndex, RekeyPointsAtNewStorageOfTheSameText) {
    EntryIndex index;
    auto first = std::make_unique<std::string>("entry-1");
    index.insert(*first, 7);
    auto second = std::make_unique<std::string>("entry-1");
    // Both strings are alive here and so have different addresses. Rekeying must come before the
    // first is freed, and it keeps position 7.
    index.rekey(*second);
    first.reset();
    EXPECT_EQ(index.find("entry-1"), 7u);
}

TEST(EntryIndex, EmptyIndexFindsNothing) {
    const EntryIndex index;
    EXPECT_EQ(index.find(""), EntryIndex::npos);
    EXPECT_EQ(index.find("x"), EntryIndex::npos);
}

} // namespace
} // namespace wrenfold
