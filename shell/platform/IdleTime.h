#pragma once

#include <optional>

namespace wrenfold {

// The user session's time since the last input of any kind (keys, pointer, wheel).
// Used from one thread at a time: the idle watcher's.
class IdleTime {
public:
    virtual ~IdleTime() = default;
    // Seconds since the last input; nothing when the display cannot answer right now.
    [[nodiscard]] virtual std::optional<double> secondsSinceLastInput() = 0;
};

} // namespace wrenfold
