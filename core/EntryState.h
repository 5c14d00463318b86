#pragma once

#include <cstddef>
#include <memory>
#include <ranges>
#include <set>
#include <string_view>
#include <vector>

#include "core/EntryIndex.h"
#include "core/TimeEntry.h"

namespace wrenfold {

// Entries by id in insertion order: a new id goes to the end, replacing an entry keeps its place.
// Entries are immutable and shared between copies, so copying a state costs one pointer per
// entry and replaying commands over a moved state costs about the number of commands.
class EntryState {
public:
    EntryState() = default;
    // A later entry with an id already seen replaces the earlier one in its place.
    explicit EntryState(std::vector<TimeEntry> entries);

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    bool contains(std::string_view id) const { return index_.find(id) != EntryIndex::npos; }
    // Null when there is no entry with that id.
    const TimeEntry* find(std::string_view id) const;
    std::shared_ptr<const TimeEntry> share(std::string_view id) const;

    // The entries in order, as `const TimeEntry&`.
    auto entries() const {
        return order_ |
               std::views::transform([](const std::shared_ptr<const TimeEntry>& e) -> const TimeEntry& { return *e; });
    }

    // The running entries (timer set, not deleted) in order.
    std::vector<std::shared_ptr<const TimeEntry>> running() const;
    // The first running entry in order, or null.
    const TimeEntry* firstRunning() const;

    void put(TimeEntry entry);
    void put(std::shared_ptr<const TimeEntry> entry);
    // Takes the entry out, keeping the order of the rest. Costs time in proportion to the size.
    bool erase(std::string_view id);

    // Same entries with the same values in the same order.
    bool operator==(const EntryState& other) const;

private:
    std::vector<std::shared_ptr<const TimeEntry>> order_;
    // Keys view the ids of the entries in order_, which live as long as they are held here.
    EntryIndex index_;
    std::set<std::size_t> running_; // positions in order_
};

// The first running entry in the state's order, or null.
const TimeEntry* runningEntry(const EntryState& state);

// An object from entry id to entry, in the state's order (as the local cache keeps it).
nlohmann::ordered_json toJson(const EntryState& state);

struct EntriesRead {
    EntryState state;
    std::vector<std::string> problems; // one message per member that was passed over
};
// Reads an object from entry id to entry, keeping its member order (parse it as ordered_json).
// A member that is no valid entry is passed over and named in `problems`; the rest is kept.
// Anything but an object reads as no entries, with a problem.
EntriesRead entryStateFromJson(const nlohmann::ordered_json& json);

} // namespace wrenfold
