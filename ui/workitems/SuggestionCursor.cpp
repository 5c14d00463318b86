/*
 * Moves the active row of a suggestion list on key presses, first pulling it back inside the
 * current row count.
 */
#include "ui/workitems/SuggestionCursor.h"

namespace wrenfold {

void SuggestionCursor::clamp(std::size_t count) {
    // With row 3 active and two rows left, row 1 becomes active.
    if (!active_ || *active_ < count) return;
    if (count == 0) {
        active_.reset();
    } else {
        active_ = count - 1;
    }
}

SuggestionCursor::Outcome SuggestionCursor::press(Key key, std::size_t count) {
    clamp(count);
    if (count == 0) return {};
    switch (key) {
    case Key::Down:
        if (!active_) {
            active_ = 0;
        } else if (*active_ + 1 < count) {
            ++*active_;
        }
        return {true, std::nullopt};
    case Key::Up:
        if (active_ && *active_ > 0) {
            --*active_;
        } else {
            // Reached from row 0 and from no active row; the key counts as handled in both cases.
            active_.reset();
        }
        return {true, std::nullopt};
    case Key::Enter:
        if (!active_) return {};
        // Hands out the row and clears it in one step, so another Enter goes to the field.
        return {true, std::exchange(active_, std::nullopt)};
    }
    return {};
}

} // namespace wrenfold
