/*
 * Lets a test play the platform's part: handlers for network return, visibility and focus go into
 * three separate listener lists, and a fire call notifies the matching list. Firing one signal
 * leaves the handlers of the other two alone.
 */
#pragma once

#include "ports/Listeners.h"
#include "ports/PlatformSignals.h"

namespace wrenfold::test {

// Platform signals that the test fires.
class FakePlatformSignals final : public PlatformSignals {
public:
    Subscription onNetworkBack(std::function<void()> handler) override { return networkBack_.add(std::move(handler)); }
    Subscription onVisible(std::function<void()> handler) override { return visible_.add(std::move(handler)); }
    Subscription onFocus(std::function<void()> handler) override { return focus_.add(std::move(handler)); }

    void fireNetworkBack() { networkBack_.notify(); }
    void fireVisible() { visible_.notify(); }
    void fireFocus() { focus_.notify(); }

    // The counts let a test see whether code has subscribed or has let its subscriptions go.
    [[nodiscard]] std::size_t networkBackListeners() const { return networkBack_.size(); }
    [[nodiscard]] std::size_t visibleListeners() const { return visible_.size(); }
    [[nodiscard]] std::size_t focusListeners() const { return focus_.size(); }

private:
    Listeners<> networkBack_;
    Listeners<> visible_;
    Listeners<> focus_;
};

} // namespace wrenfold::test
