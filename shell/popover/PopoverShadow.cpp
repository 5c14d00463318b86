#include "shell/popover/PopoverShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickItem>
#include <QQuickPaintedItem>

namespace wrenfold {

namespace {

constexpr int kDrop = 3;        // light comes from above: the shadow sits a little lower
constexpr double kDepth = 0.32; // darkness right at the panel's edge

class ShadowItem final : public QQuickPaintedItem {
public:
    ShadowItem(QQuickItem* panel, int margin, double radius)
        : QQuickPaintedItem(panel),
          margin_(margin),
          radius_(radius) {
        setObjectName(QStringLiteral("popoverShadow"));
        setZ(-1);
        setPosition(QPointF(-margin, -margin));
    }

    void paint(QPainter* painter) override {
        const QRectF panel = boundingRect().adjusted(margin_, margin_, -margin_, -margin_);
        QPainterPath outside;
        outside.addRect(boundingRect());
        QPainterPath inside;
        inside.addRoundedRect(panel, radius_, radius_);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipPath(outside.subtracted(inside)); // the panel may be translucent
        painter->setPen(Qt::NoPen);
        // Nested rounded rectangles, each a little darker: dense near the panel, fading outwards.
        const double step = kDepth / margin_;
        for (int grow = margin_ - kDrop; grow >= 0; --grow) {
            painter->setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(step * (1.0 - double(grow) / margin_))));
            painter->drawRoundedRect(panel.adjusted(-grow, -grow + kDrop, grow, grow + kDrop), radius_ + grow,
                                     radius_ + grow);
        }
    }

private:
    int margin_;
    double radius_;
};

} // namespace

void installPopoverShadow(QQuickWindow& window, int margin, double radius) {
    if (margin <= 0) return;
    auto* panel = window.contentItem();
    const QSizeF panelSize = QSizeF(window.size()) - QSizeF(2 * margin, 2 * margin);
    // The window sets its content item to its own size whenever it is resized (first at its
    // first show); the panel keeps its size and place inside the margin.
    const auto keep = [panel, margin, panelSize] {
        panel->setPosition(QPointF(margin, margin));
        panel->setSize(panelSize);
    };
    keep();
    QObject::connect(panel, &QQuickItem::widthChanged, panel, keep);
    QObject::connect(panel, &QQuickItem::heightChanged, panel, keep);
    auto* shadow = new ShadowItem(panel, margin, radius); // owned by the panel
    shadow->setSize(QSizeF(window.size()));
}

} // namespace wrenfold
