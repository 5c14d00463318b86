#include "ui/toolkit/Theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace wrenfold::ui {

Palette Palette::light() {
    Palette p;
    p.ink = QColor(0x17, 0x17, 0x1c);
    p.muted = QColor(0x62, 0x62, 0x6d);
    p.faint = QColor(0x6b, 0x6b, 0x75);
    p.line = QColor(0xe2, 0xe2, 0xe7);
    p.subtle = QColor(0xef, 0xef, 0xf2);
    p.surface = QColor(0xff, 0xff, 0xff);
    p.popover = QColor(0xfb, 0xfb, 0xfc);
    p.accent = QColor(0x04, 0x78, 0x57);
    p.accentSoft = QColor(0xe8, 0xf8, 0xf1);
    p.accentInk = QColor(0x04, 0x78, 0x57);
    p.danger = QColor(0xc8, 0x1e, 0x1e);
    p.amber = QColor(0xa8, 0x4d, 0x08);
    p.green = QColor(0x14, 0x6c, 0x34);
    p.background = QColor(0xf6, 0xf6, 0xf8, 0xf2);
    return p;
}

Palette Palette::dark() {
    Palette p;
    p.ink = QColor(0xf2, 0xf2, 0xf4);
    p.muted = QColor(0xa3, 0xa3, 0xad);
    p.faint = QColor(0x93, 0x93, 0x9e);
    p.line = QColor(0x34, 0x34, 0x3b);
    p.subtle = QColor(0x2a, 0x2a, 0x31);
    p.surface = QColor(0x22, 0x22, 0x28);
    p.popover = QColor(0x1c, 0x1c, 0x21);
    p.accent = QColor(0x05, 0x80, 0x5c);
    p.accentSoft = QColor(0x10, 0x2e, 0x25);
    p.accentInk = QColor(0x34, 0xd3, 0x99);
    p.danger = QColor(0xf8, 0x71, 0x71);
    p.amber = QColor(0xfb, 0xbf, 0x24);
    p.green = QColor(0x4a, 0xde, 0x80);
    p.background = QColor(0x1a, 0x1a, 0x1f, 0xf2);
    return p;
}

Theme::Theme(QObject* parent)
    : QObject(parent),
      fontFamily_(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()),
      monoFamily_(QFontDatabase::systemFont(QFontDatabase::FixedFont).family()) {
    readPixelRatio();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenAdded, this, &Theme::readPixelRatio);
        connect(app, &QGuiApplication::screenRemoved, this, &Theme::readPixelRatio);
    }
}

void Theme::readPixelRatio() {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const qreal ratio = app ? app->devicePixelRatio() : 1.0;
    if (ratio == pixelRatio_) return;
    pixelRatio_ = ratio;
    Q_EMIT pixelRatioChanged();
}

void Theme::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    palette_ = dark ? Palette::dark() : Palette::light();
    Q_EMIT paletteChanged();
}

qreal Theme::pointsFor(qreal pixels) const {
    // Text converts points to pixels at the primary screen's logical resolution.
    const auto* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return pixels * 72.0 / dpi;
}

} // namespace wrenfold::ui
