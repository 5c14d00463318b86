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
