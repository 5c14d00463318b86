/*
 * Paints the tray icon at a given pixel size and names the themed icon files that hosts can use in
 * its place. The images differ only in colour and size, and the names are the application id plus
 * a suffix. trayIconThemePath searches for the idle icon's file, so a changed suffix in
 * idleTrayIconName also changes which folder is found.
 */
#include "shell/tray/TrayImages.h"

#include "shell/AppConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>

namespace wrenfold {

namespace {

// Drawn on the 36-unit grid, scaled to `size` pixels.
QImage drawRing(const QColor& colour, int size) {
    constexpr int kSize = 36;
    constexpr double kRadius = 12;
    constexpr double kGapCentreDeg = 45; // upper right
    constexpr double kGapDeg = 70;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are grid units: at 18 pixels the factor is 0.5, so the 5-unit pen
    // draws 2.5 pixels wide.
    painter.scale(double(size) / kSize, double(size) / kSize);
    QPen pen(colour, 5.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF ring(18 - kRadius, 18 - kRadius, 2 * kRadius, 2 * kRadius);
    // Qt counts arc angles counter-clockwise from three o'clock, in sixteenths of a degree. The
    // arc starts at 45 + 35 = 80 degrees (1280) and runs 290 degrees (4640) to 370, which is 10,
    // so 10 to 80 stays open.
    const double start = kGapCentreDeg + kGapDeg / 2;
    painter.drawArc(ring, static_cast<int>(start * 16), static_cast<int>((360 - kGapDeg) * 16));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const double angle = kGapCentreDeg * std::numbers::pi / 180;
    // y grows downwards, so the sine is subtracted: the dot's centre lands near (26.5, 9.5).
    painter.drawEllipse(QPointF(18 + kRadius * std::cos(angle), 18 - kRadius * std::sin(angle)), 3.5, 3.5);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

QImage idleTrayImage(int size) { return drawRing(Qt::black, size); }

QImage runningTrayImage(int size) { return drawRing(QColor(16, 185, 129), size); }

QImage idleTrayImageForDarkPanel(int size) { return drawRing(Qt::white, size); }

QList<int> trayImageSizes() { return {16, 22, 24, 32, 36, 48}; }

QList<QImage> trayImagesAtEverySize(QImage (*draw)(int size)) {
    QList<QImage> images;
    for (int size : trayImageSizes()) images.append(draw(size));
    return images;
}

QString idleTrayIconName() { return QString::fromLatin1(config::kAppId) + QStringLiteral("-symbolic"); }

QString runningTrayIconName() { return QString::fromLatin1(config::kAppId) + QStringLiteral("-running"); }

QString trayIconThemePath(const QString& programFolder) {
    const QString idle = QStringLiteral("hicolor/scalable/status/%1.svg").arg(idleTrayIconName());
    // The idle icon's file alone decides, and `icons` wins when both folders hold it.
    for (const auto* relative : {"icons", "../share/icons"}) {
        QString folder = QDir::cleanPath(QDir(programFolder).filePath(QString::fromLatin1(relative)));
        if (QFileInfo::exists(QDir(folder).filePath(idle))) return folder;
    }
    return {};
}

} // namespace wrenfold
