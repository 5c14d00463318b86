#pragma once

#include <QColor>
#include <QObject>
#include <QString>

namespace wrenfold::ui {

// The colour roles of one variant of the popover's palette.
struct Palette {
    QColor ink, muted, faint, line, subtle, surface, popover, accent, accentSoft, accentInk, danger, amber, green;
    QColor background; // the translucent window fill behind every screen

    static Palette light();
    static Palette dark();
};

// The look shared by every screen: palette, fonts and sizes. One instance per QML engine;
// QML reads it as the `Theme` singleton and never hard-codes a colour.
class Theme final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY paletteChanged)
    Q_PROPERTY(QColor ink READ ink NOTIFY paletteChanged)
    Q_PROPERTY(QColor muted READ muted NOTIFY paletteChanged)
    Q_PROPERTY(QColor faint READ faint NOTIFY paletteChanged)
    Q_PROPERTY(QColor line READ line NOTIFY paletteChanged)
    Q_PROPERTY(QColor subtle READ subtle NOTIFY paletteChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY paletteChanged)
    Q_PROPERTY(QColor popover READ popover NOTIFY paletteChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY paletteChanged)
    Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY paletteChanged)
    Q_PROPERTY(QColor accentInk READ accentInk NOTIFY paletteChanged)
    Q_PROPERTY(QColor danger READ danger NOTIFY paletteChanged)
    Q_PROPERTY(QColor amber READ amber NOTIFY paletteChanged)
    Q_PROPERTY(QColor green READ green NOTIFY paletteChanged)
    Q_PROPERTY(QColor background READ background NOTIFY paletteChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    Q_PROPERTY(int fontSize READ fontSize CONSTANT)
    Q_PROPERTY(int smallFontSize READ smallFontSize CONSTANT)
    Q_PROPERTY(int titleFontSize READ titleFontSize CONSTANT)
    // Device pixels per logical pixel of the sharpest screen: icons are drawn at it once,
    // instead of each icon following its own screen.
    Q_PROPERTY(qreal pixelRatio READ pixelRatio NOTIFY pixelRatioChanged)

public:
    explicit Theme(QObject* parent = nullptr);

    [[nodiscard]] bool dark() const { return dark_; }
    void setDark(bool dark);

    [[nodiscard]] QColor ink() const { return palette_.ink; }
    [[nodiscard]] QColor muted() const { return palette_.muted; }
    [[nodiscard]] QColor faint() const { return palette_.faint; }
    [[nodiscard]] QColor line() const { return palette_.line; }
    [[nodiscard]] QColor subtle() const { return palette_.subtle; }
    [[nodiscard]] QColor surface() const { return palette_.surface; }
    [[nodiscard]] QColor popover() const { return palette_.popover; }
    [[nodiscard]] QColor accent() const { return palette_.accent; }
    [[nodiscard]] QColor accentSoft() const { return palette_.accentSoft; }
    [[nodiscard]] QColor accentInk() const { return palette_.accentInk; }
    [[nodiscard]] QColor danger() const { return palette_.danger; }
    [[nodiscard]] QColor amber() const { return palette_.amber; }
    [[nodiscard]] QColor green() const { return palette_.green; }
    [[nodiscard]] QColor background() const { return palette_.background; }

    [[nodiscard]] QString fontFamily() const { return fontFamily_; }
    [[nodiscard]] QString monoFamily() const { return monoFamily_; }
    [[nodiscard]] int fontSize() const { return 13; }
    [[nodiscard]] int smallFontSize() const { return 11; }
    [[nodiscard]] int titleFontSize() const { return 18; }
    [[nodiscard]] qreal pixelRatio() const { return pixelRatio_; }
    // A point size that renders at `pixels`, for sizes between whole pixels (QML's
    // font.pixelSize takes whole pixels only).
    Q_INVOKABLE [[nodiscard]] qreal pointsFor(qreal pixels) const;

Q_SIGNALS:
    void paletteChanged();
    void pixelRatioChanged();

private:
    bool dark_ = false;
    Palette palette_ = Palette::light();
    QString fontFamily_;
    QString monoFamily_;
    qreal pixelRatio_ = 1;

    void readPixelRatio();
};

} // namespace wrenfold::ui
