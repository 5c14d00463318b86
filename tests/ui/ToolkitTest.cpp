#include "ui/toolkit/ColorScheme.h"
#include "ui/toolkit/IconProvider.h"
#include "ui/toolkit/Theme.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace wrenfold::uitest {
namespace {

TEST(ColorSchemeTest, PortalPreferenceWinsElseThePaletteLightnessDecides) {
    struct Case {
        std::optional<unsigned> portal;
        int lightness;
        bool dark;
    };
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
    theme.setDark(false);
    QSignalSpy spy(&theme, &ui::Theme::paletteChanged);
    const QColor lightInk = theme.ink();
    theme.setDark(true);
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
    for (const char* name : {"no-such-icon", "../ui/root/AppRoot.qml", "Pin", "", "pin.svg"})
        EXPECT_TRUE(ui::tintedIconSvg(QString::fromLatin1(name), QStringLiteral("#000000")).isEmpty()) << name;
    EXPECT_TRUE(ui::tintedIconSvg(QStringLiteral("x"), QStringLiteral("not a colour")).contains("#000000"));
}

TEST(IconProviderTest, SolidFormFillsTheOutlineWithTheTint) {
    const QByteArray outline = ui::tintedIconSvg(QStringLiteral("play"), QStringLiteral("#10b981"));
    const QByteArray solid = ui::tintedIconSvg(QStringLiteral("play"), QStringLiteral("#10b981"), true);
    EXPECT_TRUE(outline.contains("fill=\"none\""));
    EXPECT_FALSE(solid.contains("fill=\"none\""));
    EXPECT_TRUE(solid.contains("fill=\"#10b981\""));
    // Drawn, the solid triangle covers its centre; the outline leaves it empty.
    ui::IconProvider provider;
    QSize size;
    const auto centre = [&](const char* id) {
        return provider.requestImage(QString::fromLatin1(id), &size, QSize(48, 48)).pixelColor(26, 24).alpha();
    };
    EXPECT_EQ(centre("play?color=%2310b981"), 0);
    EXPECT_GT(centre("play?color=%2310b981&fill=1"), 200);
}

} // namespace
} // namespace wrenfold::uitest
