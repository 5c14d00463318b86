#include "core/EntryIndex.h"

#include <functional>

namespace wrenfold {

namespace {

std::size_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }

} // namespace

std::size_t EntryIndex::slotOf(std::string_view id, std::size_t hash) const {
    if (slots_.empty()) {
        return npos;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.position == npos) {
            return npos;
        }
        if (slot.hash == hash && slot.key == id) {
            return i;
        }
    }
}

std::size_t EntryIndex::find(std::string_view id) const {
    const std::size_t slot = slotOf(id, hashOf(id));
    return slot == npos ? npos : slots_[slot].position;
}

void EntryIndex::insert(std::string_view id, std::size_t position) {
    // At most half full, so probes stay short and an empty slot always ends a search.
    if ((count_ + 1) * 2 > slots_.size()) {
        grow();
    }
    const std::size_t hash = hashOf(id);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].position != npos) {
        i = (i + 1) & mask;
    }
    slots_[i] = Slot{id, position, hash};
    ++count_;
}

void EntryIndex::rekey(std::string_view id) {
    const std::size_t slot = slotOf(id, hashOf(id));
    if (slot != npos) {
        slots_[slot].key = id;
    }
}

void EntryIndex::erase(std::string_view id) {
    std::size_t hole = slotOf(id, hashOf(id));
    if (hole == npos) {
        return;
    }
    // Move later members of the probe run back into the hole, so no search stops early.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = (hole + 1) & mask; slots_[j].position != npos; j = (j + 1) & mask) {
        const std::size_t home = slots_[j].hash & mask;
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = Slot{};
    --count_;
}

void EntryIndex::shiftDownAbove(std::size_t position) {
    for (Slot& slot : slots_) {
        if (slot.position != npos && slot.position > position) {
            --slot.position;
        }
    }
}

void EntryIndex::reserve(std::size_t count) {
    while (count * 2 > slots_.size()) {
        grow();
    }
}

void EntryIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    count_ = 0;
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.position != npos) {
            std::size_t i = slot.hash & mask;
            while (slots_[i].position != npos) {
                i = (i + 1) & mask;
            }
            slots_[i] = slot;
            ++count_;
        }
    }
}

} // namespace wrenfold
