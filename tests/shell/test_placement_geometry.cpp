/*
 * Checks the arithmetic that decides where the popover opens, on screens given as plain
 * rectangles, so no real display is involved. trayAnchorFor turns a tray click or the pointer into
 * an anchor, panelEdgeFor tells which edge the tray's panel is on, and placePopover turns a
 * request with the anchor and the saved placement into a position, a detached flag and sometimes a
 * placement to write back. An anchor counts x from the right edge of its screen and y from the
 * top.
 */
#include "shell/popover/PlacementGeometry.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

// Centring takes half of this size, 180 across or 260 down. The expected positions keep 8 from the
// ends of the screen and 4 from the panel.
const QSizeF kWindow(360, 520);
// A 1440 x 900 screen with a 24 point bar at the top.
const ScreenArea kMain{QRectF(0, 0, 1440, 900), QRectF(0, 24, 1440, 876)};
// A second screen to the right, with a panel at the bottom only.
const ScreenArea kRight{QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1040)};

// One request with the three parts of its decision. An empty topLeft means the window is not
// moved; rewrite holds the placement that replaces the saved one, and is empty when the saved one
// stands.
struct PlaceCase {
    const char* what;
    PlacementRequest request;
    std::optional<QPointF> topLeft;
    bool detached;
    std::optional<SavedPlacement> rewrite;
};

// The anchor 240 on a 1440 wide screen is an icon at 1200; less half the window that gives 1020.
// The result is held between 8 and 1440 - 360 - 8 = 1072: an icon at 30 would give -150 and stops
// at 8, one at 1435 would give 1255 and stops at 1072. The top is 24 + 4 = 28.
TEST(PlacementGeometry, PlacesThePopover) {
    ScreenArea notched = kMain;
    // This inset is larger than the bar's 24 and so replaces it: the top becomes 38 + 4 = 42.
    notched.topInset = 38;
    // A detached place is kept even when much of the window hangs off the screen: at 1260, 892 it
    // reaches to 1620 and 1412 on a 1440 x 900 screen. When the place is given up, the rewrite
    // clears the flag but keeps the old coordinates. On the right screen the anchored place is
    // 1440 + 1920 - 360 - 8 = 2992 across and 1040 - 4 - 520 = 516 down.
    const PlaceCase cases[] = {
        {"no anchor: 8 from the right edge, 4 below the bar",
         {{kMain}, QPointF(700, 400), std::nullopt, {}, kWindow, 24},
         QPointF(1072, 28),
         false,
         std::nullopt},
        {"icon at x 1200 on a 1440 wide screen",
         {{kMain}, QPointF(1200, 10), TrayAnchor{240, 12}, {}, kWindow, 24},
         QPointF(1020, 28),
         false,
         std::nullopt},
        {"icon near the left end stops at the left margin",
         {{kMain}, QPointF(30, 10), TrayAnchor{1410, 12}, {}, kWindow, 24},
         QPointF(8, 28),
         false,
         std::nullopt},
        {"icon at the right end keeps the right margin",
         {{kMain}, QPointF(1435, 10), TrayAnchor{5, 12}, {}, kWindow, 24},
         QPointF(1072, 28),
         false,
         std::nullopt},
        {"a notch taller than the bar decides the top",
         {{notched}, QPointF(700, 10), std::nullopt, {}, kWindow, 24},
         QPointF(1072, 42),
         false,
         std::nullopt},
        {"no bar of our own: the work area's top decides",
         {{kMain}, QPointF(700, 10), std::nullopt, {}, kWindow, 0},
         QPointF(1072, 28),
         false,
         std::nullopt},
        {"the screen under the pointer is used, its panel at the bottom",
         {{kMain, kRight}, QPointF(2000, 500), std::nullopt, {}, kWindow, 0},
         QPointF(2992, 516),
         false,
         std::nullopt},
        {"a pointer on no screen falls back to the first",
         {{kMain, kRight}, QPointF(-50, -50), std::nullopt, {}, kWindow, 24},
         QPointF(1072, 28),
         false,
         std::nullopt},
        {"a saved detached place on a screen is used as is",
         {{kMain, kRight}, QPointF(0, 0), TrayAnchor{240, 12}, {true, 1600.5, 300}, kWindow, 24},
         QPointF(1600.5, 300),
         true,
         std::nullopt},
        {"detached place whose probe point touches the work area's edge",
         {{kMain}, QPointF(0, 0), std::nullopt, {true, 1260, 892}, kWindow, 24},
         QPointF(1260, 892),
         true,
         std::nullopt},
        {"a detached place on a screen that is gone comes back anchored and is rewritten",
         {{kMain}, QPointF(100, 100), std::nullopt, {true, 2000, 300}, kWindow, 24},
         QPointF(1072, 28),
         false,
         SavedPlacement{false, 2000, 300}},
        {"no screens: the window stays where it is",
         {{}, QPointF(0, 0), std::nullopt, {true, 10, 10}, kWindow, 24},
         std::nullopt,
         false,
         SavedPlacement{false, 10, 10}},
    };
    for (const auto& c : cases) {
        const auto decision = placePopover(c.request);
        EXPECT_EQ(decision.topLeft, c.topLeft) << c.what;
        EXPECT_EQ(decision.detached, c.detached) << c.what;
        EXPECT_EQ(decision.rewrite, c.rewrite) << c.what;
    }
}

// The two coordinates are judged separately: a click at 5000, 3 takes x from the pointer, 1440 -
// 1300 = 140, and keeps its own y of 3. A click at the origin counts as none, so both come from
// the pointer. On the second screen the right edge is 1440 + 1920 = 3360, and a click at 3310
// gives 50.
TEST(PlacementGeometry, AnchorFromTheTrayClick) {
    ScreenArea hiDpi = kMain;
    // A click arrives in device pixels, so 2400, 24 is halved to 1200, 12 and gives the same
    // anchor as on the plain screen.
    hiDpi.pixelRatio = 2;
    struct Case {
        const char* what;
        std::vector<ScreenArea> screens;
        QPointF pointer;
        std::optional<QPointF> click;
        std::optional<TrayAnchor> anchor;
    };
    const Case cases[] = {
        {"plausible click point", {kMain}, QPointF(1190, 5), QPointF(1200, 12), TrayAnchor{240, 12}},
        {"device pixels are divided by the ratio", {hiDpi}, QPointF(1190, 5), QPointF(2400, 24), TrayAnchor{240, 12}},
        {"the origin is not a real point: pointer instead",
         {kMain},
         QPointF(1190, 5),
         QPointF(0, 0),
         TrayAnchor{250, 5}},
        {"no point reported: pointer instead", {kMain}, QPointF(1300, 5), std::nullopt, TrayAnchor{140, 5}},
        {"a point beside the screen: pointer's x instead",
         {kMain},
         QPointF(1300, 5),
         QPointF(5000, 3),
         TrayAnchor{140, 3}},
        {"a point below the screen: pointer's y instead",
         {kMain},
         QPointF(1300, 880),
         QPointF(1310, 4000),
         TrayAnchor{130, 880}},
        {"on the second screen, from its own edges",
         {kMain, kRight},
         QPointF(3300, 1060),
         QPointF(3310, 1062),
         TrayAnchor{50, 1062}},
        {"no screen at all", {}, QPointF(10, 10), QPointF(10, 10), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(trayAnchorFor(c.screens, c.pointer, c.click), c.anchor) << c.what;
}

// A 1920 x 1080 screen with a 40 point panel on one edge; the tray icon sits in the panel.
ScreenArea panelAt(PanelEdge edge) {
    // The panel is described only by what the work area leaves out of the frame, which is how its
    // edge has to be found.
    const QRectF frame(0, 0, 1920, 1080);
    switch (edge) {
    case PanelEdge::Top:
        return {frame, QRectF(0, 40, 1920, 1040)};
    case PanelEdge::Bottom:
        return {frame, QRectF(0, 0, 1920, 1040)};
    case PanelEdge::Left:
        return {frame, QRectF(40, 0, 1880, 1080)};
    case PanelEdge::Right:
        return {frame, QRectF(0, 0, 1880, 1080)};
    }
    // The switch has no default; this return keeps the function from ending without a value.
    return {};
}

// Across the panel the gap is 4: 40 + 4 = 44 at the top or left, 1040 - 4 - 520 = 516 at the
// bottom, 1880 - 4 - 360 = 1516 at the right. Along it the window is centred on the icon, 1500 -
// 180 = 1320 or 700 - 260 = 440, and stops 8 before the end, at 1920 - 360 - 8 = 1552 or 1080 -
// 520 - 8 = 552.
TEST(PlacementGeometry, NextToTheTrayOnEachEdge) {
    struct Case {
        const char* what;
        ScreenArea screen;
        std::optional<QPointF> icon; // where the tray icon was clicked, on the screen
        QPointF topLeft;
        PanelEdge edge;
    };
    // With left and right bands and no click, 30 points on the left lose to 1920 - 1880 = 40 on
    // the right. With no band, the window for the icon at the bottom ends at 530 + 520 = 1050,
    // which is 16 above the click at 1066 and not 4 above the screen's end.
    const Case cases[] = {
        // Below a top panel: the menu bar rule, centred under the icon.
        {"top panel", panelAt(PanelEdge::Top), QPointF(1500, 20), QPointF(1320, 44), PanelEdge::Top},
        {"top panel, icon at the right end", panelAt(PanelEdge::Top), QPointF(1910, 20), QPointF(1552, 44),
         PanelEdge::Top},
        {"top panel, no click yet", panelAt(PanelEdge::Top), std::nullopt, QPointF(1552, 44), PanelEdge::Top},
        // Above a bottom panel: its bottom edge 4 above the work area's end.
        {"bottom panel", panelAt(PanelEdge::Bottom), QPointF(1500, 1060), QPointF(1320, 516), PanelEdge::Bottom},
        {"bottom panel, icon at the left end", panelAt(PanelEdge::Bottom), QPointF(30, 1060), QPointF(8, 516),
         PanelEdge::Bottom},
        {"bottom panel, no click yet: the bottom right corner", panelAt(PanelEdge::Bottom), std::nullopt,
         QPointF(1552, 516), PanelEdge::Bottom},
        // Beside a vertical panel: centred on the icon's height.
        {"left panel", panelAt(PanelEdge::Left), QPointF(20, 700), QPointF(44, 440), PanelEdge::Left},
        {"left panel, icon at the bottom end", panelAt(PanelEdge::Left), QPointF(20, 1070), QPointF(44, 552),
         PanelEdge::Left},
        {"left panel, no click yet: the bottom corner", panelAt(PanelEdge::Left), std::nullopt, QPointF(44, 552),
         PanelEdge::Left},
        {"right panel", panelAt(PanelEdge::Right), QPointF(1900, 300), QPointF(1516, 40), PanelEdge::Right},
        {"right panel, icon at the top end", panelAt(PanelEdge::Right), QPointF(1900, 10), QPointF(1516, 8),
         PanelEdge::Right},
        // A top bar and a bottom dock: the band the icon lies in decides.
        {"top and bottom bands, icon in the bottom one",
         {QRectF(0, 0, 1920, 1080), QRectF(0, 30, 1920, 1010)},
         QPointF(1500, 1060),
         QPointF(1320, 516),
         PanelEdge::Bottom},
        {"top and bottom bands, icon in the top one",
         {QRectF(0, 0, 1920, 1080), QRectF(0, 30, 1920, 1010)},
         QPointF(1500, 15),
         QPointF(1320, 34),
         PanelEdge::Top},
        {"top and bottom bands, no click: the menu bar rule",
         {QRectF(0, 0, 1920, 1080), QRectF(0, 30, 1920, 1010)},
         std::nullopt,
         QPointF(1552, 34),
         PanelEdge::Top},
        {"left and right bands, no click: the wider one",
         {QRectF(0, 0, 1920, 1080), QRectF(30, 0, 1850, 1080)},
         std::nullopt,
         QPointF(1516, 552),
         PanelEdge::Right},
        // A panel that reserves nothing (hidden until touched): the nearer of top and bottom,
        // clear of the icon.
        {"no band, icon at the bottom",
         {QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)},
         QPointF(1500, 1066),
         QPointF(1320, 530),
         PanelEdge::Bottom},
        {"no band, icon at the top",
         {QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)},
         QPointF(1500, 14),
         QPointF(1320, 4),
         PanelEdge::Top},
        {"no band, no click: the menu bar rule",
         {QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)},
         std::nullopt,
         QPointF(1552, 4),
         PanelEdge::Top},
    };
    for (const auto& c : cases) {
        const auto& f = c.screen.frame;
        std::optional<TrayAnchor> anchor;
        // Built by hand rather than by trayAnchorFor, so a fault there cannot show up here: an
        // icon at 1500, 20 gives 1920 - 1500 = 420 and 20.
        if (c.icon) anchor = TrayAnchor{f.left() + f.width() - c.icon->x(), c.icon->y() - f.top()};
        // The bar height is 0 here and in the request below, so the edge has to follow from the
        // work area and the click.
        EXPECT_EQ(panelEdgeFor(c.screen, c.icon, 0), c.edge) << c.what;
        // Without a click the pointer is put at 900, 500, which is on the screen but in none of
        // the bands, so it cannot hint at an edge.
        const auto decision = placePopover({{c.screen}, c.icon.value_or(QPointF(900, 500)), anchor, {}, kWindow, 0});
        EXPECT_EQ(decision.topLeft, c.topLeft) << c.what;
        EXPECT_FALSE(decision.detached) << c.what;
    }
}

} // namespace
} // namespace wrenfold
