#pragma once

#include "shell/platform/LoginItemService.h"

namespace wrenfold::test {

// A login item in memory, whose question and changes can be made to fail.
class FakeLoginItem final : public LoginItemService {
public:
    bool enabled = false;
    bool questionFails = false;
    bool changesFail = false;
    int enables = 0;
    int disables = 0;

    std::optional<bool> isEnabled() override {
        if (questionFails) return std::nullopt;
        return enabled;
    }
    bool enable() override {
        ++enables;
        if (changesFail) return false;
        enabled = true;
        return true;
    }
    bool disable() override {
        ++disables;
        if (changesFail) return false;
        enabled = false;
        return true;
    }
};

} // namespace wrenfold::test
