#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace wrenfold {

// Where the popover was put by the user; also the content of popover.json. Coordinates are
// Qt's virtual desktop (origin top left, y downwards): `top` is the y of the top edge.
struct SavedPlacement {
    bool detached = false;
    double left = 0;
    double top = 0;
    friend bool operator==(const SavedPlacement&, const SavedPlacement&) = default;
};

struct ScreenArea {
    QRectF frame;
    QRectF available;      // without panels
    double topInset = 0;   // a notch or similar, below the top of the frame
    double pixelRatio = 1; // device pixels per logical pixel
};

// Where the tray icon's centre was at the last click, from the edges of the screen it was on.
// `fromRight` is the anchor offset the menu bar rule is written in.
struct TrayAnchor {
    double fromRight = 0;
    double fromTop = 0;
    friend bool operator==(const TrayAnchor&, const TrayAnchor&) = default;
};

enum class PanelEdge { Top, Bottom, Left, Right };

// The first screen whose frame contains the point, edges included, else the first screen.
[[nodiscard]] std::optional<ScreenArea> screenUnder(const std::vector<ScreenArea>& screens, QPointF point);

// The tray icon's place on the screen under the pointer. `clickPixels` is the point the tray
// host reported, in device pixels; implausible points (none, the origin, or off the screen
// along an axis) give way to the pointer along that axis.
[[nodiscard]] std::optional<TrayAnchor> trayAnchorFor(const std::vector<ScreenArea>& screens, QPointF pointer,
                                                      std::optional<QPointF> clickPixels);

// The screen edge whose panel holds the tray: the reserved band (frame less available area)
// the icon lies in, the nearest if it lies in two; without an icon, the top band if there is
// one, else the widest. Where no band holds the icon, the panel reserves nothing and is taken
// to be horizontal: the top or the bottom, whichever is nearer.
[[nodiscard]] PanelEdge panelEdgeFor(const ScreenArea& screen, std::optional<QPointF> icon, double barThickness);

struct PlacementRequest {
    std::vector<ScreenArea> screens; // the first is the primary screen
    QPointF pointer;
    std::optional<TrayAnchor> anchor;
    SavedPlacement saved;
    QSizeF window;
    double barThickness = 0; // a top bar outside the available area, if the desktop has one
};

struct PlacementDecision {
    std::optional<QPointF> topLeft; // none: leave the window where it is
    bool detached = false;
    std::optional<SavedPlacement> rewrite; // a detached place that lies on no screen any more
};

[[nodiscard]] PlacementDecision placePopover(const PlacementRequest& request);

} // namespace wrenfold
