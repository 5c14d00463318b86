#include "shell/popover/PlacementGeometry.h"

#include <algorithm>
#include <array>

namespace wrenfold {

namespace {

constexpr double kMargin = 8;
constexpr double kBesidePanel = 4;
// A panel that reserves no band gives no edge to keep to: keep clear of the icon's centre by
// about half a panel icon instead.
constexpr double kIconHalf = 12;

bool containsInclusive(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() <= r.left() + r.width() && p.y() >= r.top() && p.y() <= r.top() + r.height();
}

double rightEdge(const QRectF& r) { return r.left() + r.width(); }
double bottomEdge(const QRectF& r) { return r.top() + r.height(); }

// Clamps to [low, high]; when the range is empty the low end wins.
double between(double value, double low, double high) { return std::max(std::min(value, high), low); }

struct Band {
    PanelEdge edge;
    double depth;    // how far the reserved band reaches into the screen
    double distance; // from the screen's edge to the icon
    bool holdsIcon;
};

} // namespace

std::optional<ScreenArea> screenUnder(const std::vector<ScreenArea>& screens, QPointF point) {
    if (screens.empty()) return std::nullopt;
    for (const auto& screen : screens)
        if (containsInclusive(screen.frame, point)) return screen;
    return screens.front();
}

std::optional<TrayAnchor> trayAnchorFor(const std::vector<ScreenArea>& screens, QPointF pointer,
                                        std::optional<QPointF> clickPixels) {
    auto screen = screenUnder(screens, pointer);
    if (!screen) return std::nullopt;
    const QRectF& frame = screen->frame;
    QPointF centre = pointer;
    if (clickPixels && !clickPixels->isNull()) {
        const QPointF click = *clickPixels / (screen->pixelRatio > 0 ? screen->pixelRatio : 1);
        if (click.x() >= frame.left() && click.x() <= rightEdge(frame)) centre.setX(click.x());
        if (click.y() >= frame.top() && click.y() <= bottomEdge(frame)) centre.setY(click.y());
    }
    return TrayAnchor{rightEdge(frame) - centre.x(), centre.y() - frame.top()};
}

PanelEdge panelEdgeFor(const ScreenArea& screen, std::optional<QPointF> icon, double barThickness) {
    const QRectF& f = screen.frame;
    const QRectF& a = screen.available;
    const double topDepth = std::max({a.top() - f.top(), barThickness, screen.topInset});
    const QPointF at = icon.value_or(QPointF());
    const std::array<Band, 4> bands{{
        {PanelEdge::Top, topDepth, at.y() - f.top(), at.y() <= f.top() + topDepth},
        {PanelEdge::Bottom, bottomEdge(f) - bottomEdge(a), bottomEdge(f) - at.y(), at.y() >= bottomEdge(a)},
        {PanelEdge::Left, a.left() - f.left(), at.x() - f.left(), at.x() <= a.left()},
        {PanelEdge::Right, rightEdge(f) - rightEdge(a), rightEdge(f) - at.x(), at.x() >= rightEdge(a)},
    }};
    if (!icon && topDepth > 0) return PanelEdge::Top;
    const Band* best = nullptr;
    for (const auto& band : bands) {
        if (band.depth <= 0 || (icon && !band.holdsIcon)) continue;
        const bool better = !best || (icon ? band.distance < best->distance : band.depth > best->depth);
        if (better) best = &band;
    }
    if (best) return best->edge;
    if (icon && bands[1].distance < bands[0].distance) return PanelEdge::Bottom;
    return PanelEdge::Top;
}

PlacementDecision placePopover(const PlacementRequest& request) {
    const double w = request.window.width();
    const double h = request.window.height();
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
    const QRectF& f = screen->frame;
    const QRectF& a = screen->available;
    std::optional<QPointF> icon;
    if (request.anchor) icon = QPointF(rightEdge(f) - request.anchor->fromRight, f.top() + request.anchor->fromTop);
    const PanelEdge edge = panelEdgeFor(*screen, icon, request.barThickness);

    // Along a horizontal panel: centred on the icon, else 8 from the right end; along a
    // vertical one: centred on the icon, else 8 from the bottom, where such trays sit.
    const double offset = request.anchor ? request.anchor->fromRight : w / 2 + kMargin;
    const double alongX = between(rightEdge(f) - offset - w / 2, a.left() + kMargin, rightEdge(a) - w - kMargin);
    const double alongY =
        between(icon ? icon->y() - h / 2 : bottomEdge(a) - h - kMargin, a.top() + kMargin, bottomEdge(a) - h - kMargin);
    switch (edge) {
    case PanelEdge::Top: {
        const double top = std::max(f.top() + std::max(request.barThickness, screen->topInset), a.top()) + kBesidePanel;
        decision.topLeft = QPointF(alongX, top);
        break;
    }
    case PanelEdge::Bottom: {
        const double limit = icon ? std::min(bottomEdge(a), icon->y() - kIconHalf) : bottomEdge(a);
        decision.topLeft = QPointF(alongX, limit - kBesidePanel - h);
        break;
    }
    case PanelEdge::Left: {
        const double limit = icon ? std::max(a.left(), icon->x() + kIconHalf) : a.left();
        decision.topLeft = QPointF(limit + kBesidePanel, alongY);
        break;
    }
    case PanelEdge::Right: {
        const double limit = icon ? std::min(rightEdge(a), icon->x() - kIconHalf) : rightEdge(a);
        decision.topLeft = QPointF(limit - kBesidePanel - w, alongY);
        break;
    }
    }
    return decision;
}

} // namespace wrenfold
