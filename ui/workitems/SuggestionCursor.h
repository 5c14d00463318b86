#pragma once

#include <cstddef>
#include <optional>
#include <utility>

namespace wrenfold {

// The active row of a suggestion list driven from a text field: none at first, Down goes to the
// first row and on (stopping at the last), Up goes back to none, Enter picks the active row.
class SuggestionCursor {
public:
    enum class Key { Down, Up, Enter };
    struct Outcome {
        bool handled = false;            // the field must not act on the key itself
        std::optional<std::size_t> pick; // the row to pick
    };

    [[nodiscard]] std::optional<std::size_t> active() const { return active_; }
    // Any change of the text, and every pick, goes back to no active row.
    void reset() { active_.reset(); }
    // The pointer over a row of `count` makes it the active one; a row off the list changes nothing.
    void point(std::size_t row, std::size_t count) {
        if (row < count) active_ = row;
    }
    // Keeps the active row on the list when the list shrinks.
    void clamp(std::size_t count);
    // A key in the field while the list shows `count` rows. Enter without an active row is left
    // to the field, which submits its form.
    Outcome press(Key key, std::size_t count);

private:
    std::optional<std::size_t> active_;
};

} // namespace wrenfold
