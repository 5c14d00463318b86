#pragma once

#include "ports/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace wrenfold {

// A list of handlers that a port calls back. Subscriptions may outlive the list, and a
// handler may add or remove handlers (itself included) while the list is being called.
template <typename... Args> class Listeners {
public:
    Listeners() = default;
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    Subscription add(std::function<void(Args...)> handler) {
        const std::uint64_t id = state_->nextId++;
        state_->handlers.emplace(id, std::make_shared<std::function<void(Args...)>>(std::move(handler)));
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto state = weak.lock()) state->handlers.erase(id);
        });
    }

    // Calls every handler registered when the call began and still registered when its turn comes.
    void notify(const Args&... args) {
        std::vector<std::uint64_t> ids;
        ids.reserve(state_->handlers.size());
        for (const auto& entry : state_->handlers) ids.push_back(entry.first);
        auto keepAlive = state_;
        for (auto id : ids) {
            auto found = keepAlive->handlers.find(id);
            if (found == keepAlive->handlers.end()) continue;
            auto handler = found->second; // survives its own removal while it runs
            (*handler)(args...);
        }
    }

#ifndef emit
    // The first name of notify(); Qt's `emit` keyword macro hides it wherever Qt is included first.
    void emit(const Args&... args) { notify(args...); }
#endif

    [[nodiscard]] std::size_t size() const { return state_->handlers.size(); }

private:
    struct State {
        std::uint64_t nextId = 1;
        std::map<std::uint64_t, std::shared_ptr<std::function<void(Args...)>>> handlers;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace wrenfold
