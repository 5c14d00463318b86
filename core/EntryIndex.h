#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace wrenfold {

// Entry id to position, in one flat table (open addressing, linear probing), so that copying a
// state's index is one block copy instead of one allocation per entry. Keys are views: the owner
// keeps the texts alive and re-points a key with rekey() before its text goes.
class EntryIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::size_t size() const { return count_; }
    std::size_t find(std::string_view id) const;            // npos when absent
    void insert(std::string_view id, std::size_t position); // the id must be absent
    void rekey(std::string_view id);                        // same text, new storage
    void erase(std::string_view id);
    // Every position above `position` moves down by one.
    void shiftDownAbove(std::size_t position);
    void reserve(std::size_t count);

private:
    struct Slot {
        std::string_view key;
        std::size_t position = npos; // npos: empty
        std::size_t hash = 0;
    };

    std::size_t slotOf(std::string_view id, std::size_t hash) const; // the slot holding id, or npos
    void grow();

    std::vector<Slot> slots_; // size is zero or a power of two
    std::size_t count_ = 0;
};

} // namespace wrenfold
