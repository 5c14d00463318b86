#include "runtime/QtPlatformSignals.h"

#include <QNetworkInformation>
#include <QWindow>

namespace wrenfold {

QtPlatformSignals::QtPlatformSignals() {
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return;
    auto* info = QNetworkInformation::instance();
    if (!info) return;
    watching_ = true;
    connected_ = info->reachability() != QNetworkInformation::Reachability::Disconnected;
    connection_ = QObject::connect(
        info, &QNetworkInformation::reachabilityChanged, [this](QNetworkInformation::Reachability reachability) {
            // Unknown says nothing; only a real change counts.
            if (reachability == QNetworkInformation::Reachability::Unknown) return;
            reachabilityReported(reachability != QNetworkInformation::Reachability::Disconnected);
        });
}

QtPlatformSignals::~QtPlatformSignals() {
    QObject::disconnect(connection_);
    for (const auto& connection : windowConnections_) QObject::disconnect(connection);
}

void QtPlatformSignals::followWindow(QWindow& window) {
    windowConnections_.push_back(QObject::connect(&window, &QWindow::visibleChanged, [this](bool visible) {
        if (visible) notifyVisible();
    }));
    windowConnections_.push_back(QObject::connect(&window, &QWindow::activeChanged, [this, &window] {
        if (window.isActive()) notifyFocus();
    }));
}

void QtPlatformSignals::reachabilityReported(bool connected) {
    const bool back = connected && !connected_;
    connected_ = connected;
    if (back) networkBack_.notify();
}

} // namespace wrenfold
