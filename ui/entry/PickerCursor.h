#pragma once

#include <cstddef>

namespace wrenfold {

// The active keyboard position of an open picker list: moves one step at a time and stops at
// the ends (no wrapping). Reset to the first position whenever the list is opened, closed or
// filtered anew.
class PickerCursor {
public:
    [[nodiscard]] int active() const { return active_; }
    void reset() { active_ = 0; }
    // Hovering an item makes it active.
    void hover(int position, std::size_t count) {
        if (position >= 0 && static_cast<std::size_t>(position) < count) active_ = position;
    }
    void down(std::size_t count) {
        if (static_cast<std::size_t>(active_) + 1 < count) ++active_;
    }
    void up() {
        if (active_ > 0) --active_;
    }
    // True when `count` positions hold one at the active place, so Enter can choose it.
    [[nodiscard]] bool valid(std::size_t count) const { return static_cast<std::size_t>(active_) < count; }

private:
    int active_ = 0;
};

} // namespace wrenfold
