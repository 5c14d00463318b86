#include "shell/popover/PlacementGeometry.h"

#include <algorithm>

namespace wrenfold {

namespace {

constexpr double kMargin = 8;
constexpr double kBelowBar = 4;

bool containsInclusive(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() <= r.left() + r.width() && p.y() >= r.top() && p.y() <= r.top() + r.height();
}

double rightEdge(const QRectF& r) { return r.left() + r.width(); }

} // namespace

std::optional<ScreenArea> screenUnder(const std::vector<ScreenArea>& screens, QPointF point) {
    if (screens.empty()) return std::nullopt;
    for (const auto& screen : screens)
        if (containsInclusive(screen.frame, point)) return screen;
    return screens.front();
}

std::optional<double> anchorOffsetFor(const std::vector<ScreenArea>& screens, QPointF pointer,
                                      std::optional<QPointF> clickPixels) {
    auto screen = screenUnder(screens, pointer);
    if (!screen) return std::nullopt;
    double centreX = pointer.x();
    if (clickPixels && !clickPixels->isNull()) {
        const double x = clickPixels->x() / (screen->pixelRatio > 0 ? screen->pixelRatio : 1);
        if (x >= screen->frame.left() && x <= rightEdge(screen->frame)) centreX = x;
    }
    return rightEdge(screen->frame) - centreX;
}

PlacementDecision placePopover(const PlacementRequest& request) {
    const double w = request.window.width();
    const auto& saved = request.saved;
    if (saved.detached) {
        const QPointF probe(saved.left + w / 2, saved.top + kMargin);
        for (const auto& screen : request.screens)
            if (containsInclusive(screen.available, probe)) return {QPointF(saved.left, saved.top), true, std::nullopt};
    }
    PlacementDecision decision;
    if (saved.detached) decision.rewrite = SavedPlacement{false, saved.left, saved.top};
    auto screen = screenUnder(request.screens, request.pointer);
    if (!screen) return decision;
    const double top =
        std::max(screen->frame.top() + std::max(request.barThickness, screen->topInset), screen->available.top()) +
        kBelowBar;
    const double offset = request.anchorOffset.value_or(w / 2 + kMargin);
    double left = rightEdge(screen->frame) - offset - w / 2;
    left = std::min(left, rightEdge(screen->available) - w - kMargin);
    left = std::max(left, screen->available.left() + kMargin);
    decision.topLeft = QPointF(left, top);
    return decision;
}

} // namespace wrenfold
