#include "shell/popover/PlaceholderPanel.h"

#include "shell/AppConfig.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QQuickItem>
#include <QQuickPaintedItem>

namespace wrenfold {

namespace {

class PanelItem final : public QQuickPaintedItem {
public:
    PanelItem(QQuickItem* parent, std::function<void()> onPress, QString message)
        : QQuickPaintedItem(parent),
          onPress_(std::move(onPress)),
          message_(std::move(message)) {
        setAcceptedMouseButtons(Qt::LeftButton);
        setObjectName(QStringLiteral("placeholderPanel"));
        setProperty("message", message_);
    }

    void paint(QPainter* painter) override {
        QColor fill = QGuiApplication::palette().color(QPalette::Window);
        fill.setAlpha(235);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(boundingRect(), config::kWindowCornerRadius, config::kWindowCornerRadius);
        if (message_.isEmpty()) return;
        painter->setPen(QGuiApplication::palette().color(QPalette::WindowText));
        painter->drawText(boundingRect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, message_);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (onPress_) onPress_();
    }

private:
    std::function<void()> onPress_;
    QString message_;
};

} // namespace

void installPlaceholderPanel(QQuickWindow& window, std::function<void()> onPress, const QString& message) {
    auto* root = window.contentItem();
    auto* panel = new PanelItem(root, std::move(onPress), message); // owned by the content item
    panel->setSize(root->size());
    QObject::connect(root, &QQuickItem::widthChanged, panel, [panel, root] { panel->setWidth(root->width()); });
    QObject::connect(root, &QQuickItem::heightChanged, panel, [panel, root] { panel->setHeight(root->height()); });
}

} // namespace wrenfold
