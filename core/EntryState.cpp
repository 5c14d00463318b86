#include "core/EntryState.h"

namespace wrenfold {

EntryState::EntryState(std::vector<TimeEntry> entries) {
    order_.reserve(entries.size());
    index_.reserve(entries.size());
    for (TimeEntry& entry : entries) {
        put(std::move(entry));
    }
}

const TimeEntry* EntryState::find(std::string_view id) const {
    const std::size_t position = index_.find(id);
    return position == EntryIndex::npos ? nullptr : order_[position].get();
}

std::shared_ptr<const TimeEntry> EntryState::share(std::string_view id) const {
    const std::size_t position = index_.find(id);
    return position == EntryIndex::npos ? nullptr : order_[position];
}

std::vector<std::shared_ptr<const TimeEntry>> EntryState::running() const {
    std::vector<std::shared_ptr<const TimeEntry>> result;
    result.reserve(running_.size());
    for (std::size_t position : running_) {
        result.push_back(order_[position]);
    }
    return result;
}

const TimeEntry* EntryState::firstRunning() const {
    return running_.empty() ? nullptr : order_[*running_.begin()].get();
}

void EntryState::put(TimeEntry entry) { put(std::make_shared<const TimeEntry>(std::move(entry))); }

void EntryState::put(std::shared_ptr<const TimeEntry> entry) {
    std::size_t position = index_.find(entry->id);
    if (position == EntryIndex::npos) {
        position = order_.size();
        order_.push_back(std::move(entry));
        index_.insert(order_.back()->id, position);
    } else {
        // The key views the old entry's id: point it at the new one, then let the old go.
        const std::shared_ptr<const TimeEntry> old = std::move(order_[position]);
        order_[position] = std::move(entry);
        index_.rekey(order_[position]->id);
    }
    if (isRunning(*order_[position])) {
        running_.insert(position);
    } else {
        running_.erase(position);
    }
}

bool EntryState::erase(std::string_view id) {
    const std::size_t position = index_.find(id);
    if (position == EntryIndex::npos) {
        return false;
    }
    index_.erase(id);
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(position));
    running_.erase(position);
    if (position == order_.size()) {
        return true; // the last entry: no other position moves
    }
    index_.shiftDownAbove(position);
    std::set<std::size_t> shifted;
    for (std::size_t p : running_) {
        if (p != position) {
            shifted.insert(shifted.end(), p > position ? p - 1 : p);
        }
    }
    running_ = std::move(shifted);
    return true;
}

bool EntryState::operator==(const EntryState& other) const {
    if (order_.size() != other.order_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (order_[i] != other.order_[i] && *order_[i] != *other.order_[i]) {
            return false;
        }
    }
    return true;
}

const TimeEntry* runningEntry(const EntryState& state) { return state.firstRunning(); }

nlohmann::ordered_json toJson(const EntryState& state) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const TimeEntry& entry : state.entries()) {
        json[entry.id] = toJson(entry);
    }
    return json;
}

EntriesRead entryStateFromJson(const nlohmann::ordered_json& json) {
    EntriesRead read;
    if (!json.is_object()) {
        read.problems.emplace_back("Entries are not a JSON object");
        return read;
    }
    for (const auto& [key, value] : json.items()) {
        Decoded<TimeEntry> entry = timeEntryFromJson(value);
        if (entry.ok()) {
            read.state.put(std::move(entry).value());
        } else {
            read.problems.push_back(key + ": " + entry.error());
        }
    }
    return read;
}

} // namespace wrenfold
