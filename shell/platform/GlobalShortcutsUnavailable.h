#pragma once

#include "shell/platform/GlobalShortcuts.h"

#include <functional>
#include <utility>

namespace wrenfold {

// A desktop that lets no program take a global shortcut (GNOME and sway on Wayland): every
// registration fails with the reason, which says what the user can bind instead.
class GlobalShortcutsUnavailable final : public GlobalShortcuts {
public:
    explicit GlobalShortcutsUnavailable(std::function<std::string(const Combination&)> reason)
        : reason_(std::move(reason)) {}

    [[nodiscard]] std::optional<std::string> add(const Combination& combination, Handler /*handler*/) override {
        return reason_(combination);
    }

private:
    std::function<std::string(const Combination&)> reason_;
};

} // namespace wrenfold
