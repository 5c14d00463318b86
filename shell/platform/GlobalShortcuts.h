#pragma once

#include <functional>
#include <optional>
#include <string>

namespace wrenfold {

// System-wide keyboard shortcuts: a key combination that reaches the program whichever
// window has the keyboard.
class GlobalShortcuts {
public:
    enum class Modifier : unsigned { Control = 1, Alt = 2, Shift = 4 };
    // Keys by their place on a US keyboard, so a shortcut stays where it is in every layout.
    enum class Key { S, Space };
    enum class Transition { Down, Up };

    struct Combination {
        unsigned modifiers = 0; // Modifier bits; exactly these are held, no others
        Key key = Key::S;
    };
    using Handler = std::function<void(Transition)>;

    virtual ~GlobalShortcuts() = default;
    // Registers `combination` for the life of this object. Answers why it failed (the
    // combination belongs to another program, no display), or nothing when it worked.
    [[nodiscard]] virtual std::optional<std::string> add(const Combination& combination, Handler handler) = 0;
};

// "Control-Alt-S": how messages name a combination.
[[nodiscard]] std::string describe(const GlobalShortcuts::Combination& combination);

} // namespace wrenfold
