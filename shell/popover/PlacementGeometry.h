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

// The first screen whose frame contains the point, edges included, else the first screen.
[[nodiscard]] std::optional<ScreenArea> screenUnder(const std::vector<ScreenArea>& screens, QPointF point);

// Distance from the right edge of the screen under the pointer to the tray icon's centre.
// `clickPixels` is the point the tray host reported, in device pixels; implausible points
// (none, the origin, or off the screen horizontally) give way to the pointer's x.
[[nodiscard]] std::optional<double> anchorOffsetFor(const std::vector<ScreenArea>& screens, QPointF pointer,
                                                    std::optional<QPointF> clickPixels);

struct PlacementRequest {
    std::vector<ScreenArea> screens; // the first is the primary screen
    QPointF pointer;
    std::optional<double> anchorOffset;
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
