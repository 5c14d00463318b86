#pragma once

#include "shell/platform/GlobalShortcuts.h"

#include <map>
#include <string>

namespace wrenfold::test {

// Global shortcuts in memory: the test presses and releases them, and names the
// combinations that belong to another program.
class FakeGlobalShortcuts final : public GlobalShortcuts {
public:
    std::map<std::string, std::string> taken; // combination → the reason registering it fails

    std::optional<std::string> add(const Combination& combination, Handler handler) override {
        const auto name = describe(combination);
        if (auto it = taken.find(name); it != taken.end()) return it->second;
        handlers_[name] = std::move(handler);
        return std::nullopt;
    }

    [[nodiscard]] bool registered(const std::string& name) const { return handlers_.contains(name); }
    // Answers whether the combination was registered.
    bool press(const std::string& name) { return report(name, Transition::Down); }
    bool release(const std::string& name) { return report(name, Transition::Up); }

private:
    bool report(const std::string& name, Transition transition) {
        const auto it = handlers_.find(name);
        if (it == handlers_.end()) return false;
        it->second(transition);
        return true;
    }

    std::map<std::string, Handler> handlers_;
};

} // namespace wrenfold::test
