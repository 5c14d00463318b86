#pragma once

#include "ports/Listeners.h"
#include "ports/PlatformSignals.h"

#include <QMetaObject>

#include <vector>

class QWindow;

namespace wrenfold {

// Network-back from QNetworkInformation when a backend exists; visibility and focus come from
// the window given to followWindow(), or are fed through notifyVisible() and notifyFocus().
class QtPlatformSignals final : public PlatformSignals {
public:
    QtPlatformSignals();
    ~QtPlatformSignals() override;
    QtPlatformSignals(const QtPlatformSignals&) = delete;
    QtPlatformSignals& operator=(const QtPlatformSignals&) = delete;

    Subscription onNetworkBack(std::function<void()> handler) override { return networkBack_.add(std::move(handler)); }
    Subscription onVisible(std::function<void()> handler) override { return visible_.add(std::move(handler)); }
    Subscription onFocus(std::function<void()> handler) override { return focus_.add(std::move(handler)); }

    void notifyNetworkBack() { networkBack_.notify(); }
    void notifyVisible() { visible_.notify(); }
    void notifyFocus() { focus_.notify(); }
    // The UI's window: showing it is "visible", activating it is "focus". Call on the main thread.
    void followWindow(QWindow& window);
    // A reachability report from the system: network-back fires when it goes from
    // disconnected to connected (local, site or internet).
    void reachabilityReported(bool connected);

    // Whether the system reports reachability here (a backend was found).
    [[nodiscard]] bool watchesNetwork() const { return watching_; }

private:
    Listeners<> networkBack_;
    Listeners<> visible_;
    Listeners<> focus_;
    bool watching_ = false;
    bool connected_ = true;
    QMetaObject::Connection connection_;
    std::vector<QMetaObject::Connection> windowConnections_;
};

} // namespace wrenfold
