#include "shell/tray/TrayImages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

namespace wrenfold {
namespace {

const QString kIcons = QStringLiteral(WRENFOLD_ICON_DIR);

QImage render(const QString& name) {
    QSvgRenderer svg(QDir(kIcons).filePath(name + ".svg"));
    QImage image(36, 36, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}

// Share of the pixels that one image covers and the other does not, against the covered ones.
double shapeDifference(const QImage& a, const QImage& b) {
    int differing = 0;
    int covered = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x) {
            const bool inA = qAlpha(a.pixel(x, y)) > 128;
            const bool inB = qAlpha(b.pixel(x, y)) > 128;
            covered += inA || inB;
            differing += inA != inB;
        }
    return covered ? double(differing) / covered : 1;
}

TEST(TrayImages, NamedIconsDrawTheSameShapeAsThePixmaps) {
    struct Row {
        QString name;
        QImage pixmap;
        QRgb colour;
    };
    const Row rows[] = {{idleTrayIconName(), idleTrayImage(), qRgb(0x2e, 0x34, 0x36)},
                        {runningTrayIconName(), runningTrayImage(), qRgb(16, 185, 129)}};
    for (const auto& row : rows) {
        const auto svg = render(row.name);
        EXPECT_LT(shapeDifference(svg, row.pixmap), 0.08) << row.name.toStdString();
        EXPECT_EQ(qRgb(qRed(svg.pixel(18, 30)), qGreen(svg.pixel(18, 30)), qBlue(svg.pixel(18, 30))), row.colour)
            << row.name.toStdString() << ": the ring's bottom";
        EXPECT_LT(qAlpha(svg.pixel(28, 12)), 128) << row.name.toStdString() << ": the opening at the upper right";
    }
    EXPECT_EQ(idleTrayIconName(), "app.wrenfold.timer-symbolic") << "symbolic: hosts draw it in the text colour";
}

TEST(TrayImages, DarkPanelsGetAWhiteRing) {
    const auto light = idleTrayImageForDarkPanel();
    EXPECT_LT(shapeDifference(light, idleTrayImage()), 0.01);
    EXPECT_EQ(light.pixel(18, 30), qRgba(255, 255, 255, 255));
    EXPECT_EQ(idleTrayImage().pixel(18, 30), qRgba(0, 0, 0, 255));
}

// The ring's extent: the box of the pixels it covers at least half.
QRect coveredBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) box |= QRect(x, y, 1, 1);
    return box;
}

// The image as a panel of `panel` colour shows it, 8 times larger for a look at its pixels.
QImage onPanel(const QImage& icon, const QColor& panel) {
    QImage shown(icon.size(), QImage::Format_ARGB32);
    shown.fill(panel);
    QPainter painter(&shown);
    painter.drawImage(0, 0, icon);
    painter.end();
    return shown.scaled(icon.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Panels show icons at 16 to 48 pixels; each size is drawn at that size, smooth-edged, never a
// larger image cut down by the host.
TEST(TrayImages, DrawnAtEachPanelSize) {
    EXPECT_EQ(trayImageSizes(), (QList<int>{16, 22, 24, 32, 36, 48}));
    for (auto* draw : {&idleTrayImage, &runningTrayImage, &idleTrayImageForDarkPanel}) {
        const auto images = trayImagesAtEverySize(draw);
        ASSERT_EQ(images.size(), trayImageSizes().size());
        for (const auto& image : images) {
            const int size = image.width();
            EXPECT_EQ(image.height(), size);
            // The ring is 29 of 36 units across.
            EXPECT_NEAR(coveredBox(image).width(), size * 29.0 / 36, 1.5) << size;
            int softEdge = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    softEdge += qAlpha(image.pixel(x, y)) > 0 && qAlpha(image.pixel(x, y)) < 255;
            EXPECT_GT(softEdge, size) << size << ": smooth edges";
        }
    }
    // For the record: 22 pixels as a host shows the 36 one cut down, and as drawn at 22.
    QDir().mkpath(QStringLiteral(WRENFOLD_SCREENSHOT_DIR));
    const QString dir = QStringLiteral(WRENFOLD_SCREENSHOT_DIR);
    const QImage cut = idleTrayImage().scaled(22, 22, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage cutDark = idleTrayImageForDarkPanel().scaled(22, 22, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    onPanel(cut, QColor(0xf2, 0xf2, 0xf2)).save(dir + "/tray-icon-22-cut-light.png");
    onPanel(cutDark, QColor(0x22, 0x22, 0x22)).save(dir + "/tray-icon-22-cut-dark.png");
    onPanel(idleTrayImage(22), QColor(0xf2, 0xf2, 0xf2)).save(dir + "/tray-icon-22-light.png");
    onPanel(idleTrayImageForDarkPanel(22), QColor(0x22, 0x22, 0x22)).save(dir + "/tray-icon-22-dark.png");
}

TEST(TrayImages, ThemePathOnlyWhereTheIconsAre) {
    const struct {
        const char* program;  // the program's folder, under the temporary root
        const char* icons;    // where the icon theme is laid out, or nothing
        const char* expected; // the theme path, or empty
    } cases[] = {
        {"bundle", nullptr, ""},                           // no icons: pixmaps only
        {"bundle", "bundle/icons", "bundle/icons"},        // a bundle or a build: beside the program
        {"usr/bin", "usr/share/icons", "usr/share/icons"}, // installed under a prefix
        {"usr/bin", "usr/bin/icons", "usr/bin/icons"},     // beside wins
        {"opt/bin", "usr/share/icons", ""},                // another prefix's icons are not ours
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + (c.icons ? c.icons : "-"));
        QTemporaryDir root;
        const QDir base(root.path());
        ASSERT_TRUE(base.mkpath(QString::fromLatin1(c.program)));
        if (c.icons) {
            const auto status = base.filePath(QString::fromLatin1(c.icons) + "/hicolor/scalable/status");
            ASSERT_TRUE(QDir().mkpath(status));
            ASSERT_TRUE(QFile::copy(QDir(kIcons).filePath(idleTrayIconName() + ".svg"),
                                    QDir(status).filePath(idleTrayIconName() + ".svg")));
        }
        const QString expected = *c.expected ? base.filePath(QString::fromLatin1(c.expected)) : QString();
        EXPECT_EQ(trayIconThemePath(base.filePath(QString::fromLatin1(c.program))), expected);
    }
}

} // namespace
} // namespace wrenfold
