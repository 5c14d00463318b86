#pragma once

#include <optional>

namespace wrenfold {

// Starts the program when the user logs in. Enabled means the item's file exists.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    // Nothing when the question cannot be answered (no home folder).
    [[nodiscard]] virtual std::optional<bool> isEnabled() = 0;
    // Writes (creates or replaces) the item for the program's current executable.
    virtual bool enable() = 0;
    virtual bool disable() = 0;
};

} // namespace wrenfold
