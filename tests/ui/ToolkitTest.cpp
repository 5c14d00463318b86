/*
 * Checks by calculation what is otherwise judged by eye: the contrast of both palettes, the choice
 * between light and dark, the theme's change signal and the tinting of icons. The tests share no
 * state, and only the palette test uses the contrast helper. Most expectations are on plain values
 * or SVG text; the last test also renders an icon and reads one pixel.
 */
#include "ui/toolkit/ColorScheme.h"
#include "ui/toolkit/IconProvider.h"
#include "ui/toolkit/Theme.h"

#include <QSignalSpy>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace wrenfold::uitest {
namespace {

// WCAG's contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
    // Each channel is made linear before weighting, because stored colour values do not grow
    // evenly with light. The weights add up to 1, so black gives 0 and white gives 1.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour always goes on top, so the order of the arguments does not matter. The
    // added 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every text colour reads at 4.5:1 on every surface it is drawn on, in both palettes; white
// text on a primary button too; a focus ring stands out from the popover at 3:1.
TEST(PaletteTest, TextColoursKeepTheirContrastOnEverySurface) {
    for (const bool dark : {false, true}) {
        const auto p = dark ? ui::Palette::dark() : ui::Palette::light();
        QColor background = p.background;
        // contrast() reads red, green and blue but not alpha, so the translucent background is
        // measured as its own solid colour, not mixed with whatever lies behind it.
        background.setAlpha(255);
        const std::pair<const char*, QColor> surfaces[] = {
            {"background", background}, {"popover", p.popover}, {"surface", p.surface}, {"subtle", p.subtle}};
        const std::pair<const char*, QColor> texts[] = {{"ink", p.ink},       {"muted", p.muted},
                                                        {"faint", p.faint},   {"accentInk", p.accentInk},
                                                        {"danger", p.danger}, {"amber", p.amber}};
        for (const auto& [textName, text] : texts) {
            for (const auto& [surfaceName, surface] : surfaces) {
                // EXPECT instead of ASSERT lets the loops run on, so one run names every failing
                // pair, with its palette.
                EXPECT_GE(contrast(text, surface), 4.5)
                    << (dark ? "dark " : "light ") << textName << " on " << surfaceName;
            }
        }
        EXPECT_GE(contrast(p.accentInk, p.accentSoft), 4.5) << (dark ? "dark" : "light") << " timer card";
        EXPECT_GE(contrast(Qt::white, p.accent), 4.5) << (dark ? "dark" : "light") << " primary button";
        EXPECT_GE(contrast(p.accent, p.popover), 3.0) << (dark ? "dark" : "light") << " focus ring";
        // The work-item badge: green text on its green tint over the popover.
        const float tint = dark ? 0.22F : 0.14F;
        // The tint has to be mixed by hand because contrast() ignores alpha. With the dark tint of
        // 0.22, a popover channel of 0.1 and a green one of 0.7 give 0.078 + 0.154 = 0.232.
        const QColor badge = QColor::fromRgbF(p.popover.redF() * (1 - tint) + p.green.redF() * tint,
                                              p.popover.greenF() * (1 - tint) + p.green.greenF() * tint,
                                              p.popover.blueF() * (1 - tint) + p.green.blueF() * tint);
        EXPECT_GE(contrast(p.green, badge), 4.5) << (dark ? "dark" : "light") << " work-item badge";
    }
}

TEST(ColorSchemeTest, PortalPreferenceWinsElseThePaletteLightnessDecides) {
    struct Case {
        std::optional<unsigned> portal;
        int lightness;
        bool dark;
    };
    // Only 1 and 2 override the palette. In every other case a lightness of 127 is still dark and
    // 128 is already light.
    const Case cases[] = {
        {1U, 250, true}, // prefers dark on a light palette
        {2U, 20, false}, // prefers light on a dark palette
        {0U, 20, true},  // no preference: the palette decides
        {0U, 240, false},
        {std::nullopt, 127, true}, // no portal at all
        {std::nullopt, 128, false},
        {7U, 240, false}, // an unknown value counts as no preference
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::prefersDark(c.portal, c.lightness), c.dark)
            << (c.portal ? static_cast<int>(*c.portal) : -1) << " / " << c.lightness;
}

TEST(ThemeTest, SwitchingVariantsChangesEveryRoleOnceAndOnlyOnChange) {
    ui::Theme theme;
    // The variant is fixed before the spy is attached, so the test does not depend on the theme's
    // initial state and this call is not counted.
    theme.setDark(false);
    QSignalSpy spy(&theme, &ui::Theme::paletteChanged);
    const QColor lightInk = theme.ink();
    theme.setDark(true);
    // Setting the same value again must stay silent, which is why the count below is 1 and not 2.
    theme.setDark(true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_NE(theme.ink(), lightInk);
    EXPECT_LT(theme.popover().lightness(), 128);
    EXPECT_GT(theme.ink().lightness(), 128);
    EXPECT_LT(theme.background().alpha(), 255) << "the popover's background is translucent";
    EXPECT_EQ(theme.fontSize(), 13);
}

TEST(IconProviderTest, EmbeddedIconsAreTintedAndOnlyPlainNamesAreServed) {
    const QByteArray cloud = ui::tintedIconSvg(QStringLiteral("cloud-off"), QStringLiteral("#10b981"));
    ASSERT_FALSE(cloud.isEmpty()) << "the pinned icon is embedded";
    EXPECT_TRUE(cloud.contains("#10b981"));
    EXPECT_FALSE(cloud.contains("currentColor"));
    EXPECT_TRUE(ui::tintedIconSvg(QStringLiteral("google"), QStringLiteral("#000000")).contains("#4285F4"))
        << "the Google mark keeps its own colours";
    // Each name breaks a different rule: an unknown icon, a path leading elsewhere, a capital
    // letter, an empty name and a file suffix. All give an empty result, not a substitute icon.
    for (const char* name : {"no-such-icon", "../ui/root/AppRoot.qml", "Pin", "", "pin.svg"})
        EXPECT_TRUE(ui::tintedIconSvg(QString::fromLatin1(name), QStringLiteral("#000000")).isEmpty()) << name;
    // Text that is no colour falls back to black, so the icon is still drawn.
    EXPECT_TRUE(ui::tintedIconSvg(QStringLiteral("x"), QStringLiteral("not a colour")).contains("#000000"));
}

TEST(IconProviderTest, SolidFormFillsTheOutlineWithTheTint) {
    const QByteArray outline = ui::tintedIconSvg(QStringLiteral("play"), QStringLiteral("#10b981"));
    const QByteArray solid = ui::tintedIconSvg(QStringLiteral("play"), QStringLiteral("#10b981"), true);
    // The outline form carries an explicit empty fill, and the solid form must replace it, not
    // just add a second one.
    EXPECT_TRUE(outline.contains("fill=\"none\""));
    EXPECT_FALSE(solid.contains("fill=\"none\""));
    EXPECT_TRUE(solid.contains("fill=\"#10b981\""));
    // Drawn, the solid triangle covers its centre; the outline leaves it empty.
    ui::IconProvider provider;
    QSize size;
    const auto centre = [&](const char* id) {
        // Alpha is read because it tells drawn from empty whatever the tint. The point lies near
        // the middle of the 48 by 48 image.
        return provider.requestImage(QString::fromLatin1(id), &size, QSize(48, 48)).pixelColor(26, 24).alpha();
    };
    // %23 is the encoded "#", which would otherwise start a URL fragment and cut the colour off.
    EXPECT_EQ(centre("play?color=%2310b981"), 0);
    EXPECT_GT(centre("play?color=%2310b981&fill=1"), 200);
}

} // namespace
} // namespace wrenfold::uitest
