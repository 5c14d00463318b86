#pragma once

#include "ports/Subscription.h"

#include <functional>

namespace wrenfold {

// Signals from the platform that make the store resynchronise or the views refresh.
class PlatformSignals {
public:
    virtual ~PlatformSignals() = default;
    virtual Subscription onNetworkBack(std::function<void()> handler) = 0;
    virtual Subscription onVisible(std::function<void()> handler) = 0;
    virtual Subscription onFocus(std::function<void()> handler) = 0;
};

} // namespace wrenfold
