#include "shell/popover/PlacementGeometry.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

const QSizeF kWindow(360, 520);
// A 1440 x 900 screen with a 24 point bar at the top.
const ScreenArea kMain{QRectF(0, 0, 1440, 900), QRectF(0, 24, 1440, 876)};
// A second screen to the right, with a panel at the bottom only.
const ScreenArea kRight{QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1040)};

struct PlaceCase {
    const char* what;
    PlacementRequest request;
    std::optional<QPointF> topLeft;
    bool detached;
    std::optional<SavedPlacement> rewrite;
};

TEST(PlacementGeometry, PlacesThePopover) {
    ScreenArea notched = kMain;
    notched.topInset = 38;
    const PlaceCase cases[] = {
        {"no anchor: 8 from the right edge, 4 below the bar",
         {{kMain}, QPointF(700, 400), std::nullopt, {}, kWindow, 24},
         QPointF(1072, 28),
         false,
         std::nullopt},
        {"icon at x 1200 on a 1440 wide screen",
         {{kMain}, QPointF(1200, 10), 240.0, {}, kWindow, 24},
         QPointF(1020, 28),
         false,
         std::nullopt},
        {"icon near the left end stops at the left margin",
         {{kMain}, QPointF(30, 10), 1410.0, {}, kWindow, 24},
         QPointF(8, 28),
         false,
         std::nullopt},
        {"icon at the right end keeps the right margin",
         {{kMain}, QPointF(1435, 10), 5.0, {}, kWindow, 24},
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
        {"the screen under the pointer is used",
         {{kMain, kRight}, QPointF(2000, 500), std::nullopt, {}, kWindow, 0},
         QPointF(2992, 4),
         false,
         std::nullopt},
        {"a pointer on no screen falls back to the first",
         {{kMain, kRight}, QPointF(-50, -50), std::nullopt, {}, kWindow, 24},
         QPointF(1072, 28),
         false,
         std::nullopt},
        {"a saved detached place on a screen is used as is",
         {{kMain, kRight}, QPointF(0, 0), 240.0, {true, 1600.5, 300}, kWindow, 24},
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

TEST(PlacementGeometry, AnchorOffsetFromTheTrayClick) {
    ScreenArea hiDpi = kMain;
    hiDpi.pixelRatio = 2;
    struct Case {
        const char* what;
        std::vector<ScreenArea> screens;
        QPointF pointer;
        std::optional<QPointF> click;
        std::optional<double> offset;
    };
    const Case cases[] = {
        {"plausible click point", {kMain}, QPointF(1190, 5), QPointF(1200, 12), 240.0},
        {"device pixels are divided by the ratio", {hiDpi}, QPointF(1190, 5), QPointF(2400, 24), 240.0},
        {"the origin is not a real point: pointer instead", {kMain}, QPointF(1190, 5), QPointF(0, 0), 250.0},
        {"no point reported: pointer instead", {kMain}, QPointF(1300, 5), std::nullopt, 140.0},
        {"a point beside the screen: pointer instead", {kMain}, QPointF(1300, 5), QPointF(5000, 3), 140.0},
        {"on the second screen", {kMain, kRight}, QPointF(3300, 5), QPointF(3310, 5), 50.0},
        {"no screen at all", {}, QPointF(10, 10), QPointF(10, 10), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(anchorOffsetFor(c.screens, c.pointer, c.click), c.offset) << c.what;
}

} // namespace
} // namespace wrenfold
