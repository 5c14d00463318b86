#include "shell/popover/PopoverNote.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QQuickPaintedItem>
#include <QQuickWindow>

namespace wrenfold {

namespace {

constexpr int kInset = 12;   // from the panel's edges
constexpr int kPadding = 10; // inside the note

class NoteItem final : public QQuickPaintedItem {
public:
    NoteItem(QQuickItem* parent, QString text) : QQuickPaintedItem(parent), text_(std::move(text)) {
        setObjectName(QStringLiteral("popoverNote"));
        setProperty("text", text_);
        setZ(1000); // over the screens
    }

    [[nodiscard]] int heightFor(int width) const {
        const QFontMetrics metrics(QGuiApplication::font());
        const QRect bounds = metrics.boundingRect(QRect(0, 0, width - 2 * kPadding, 1000), Qt::TextWordWrap, text_);
        return bounds.height() + 2 * kPadding;
    }

    void paint(QPainter* painter) override {
        const auto palette = QGuiApplication::palette();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.color(QPalette::ToolTipBase));
        painter->drawRoundedRect(boundingRect(), 8, 8);
        painter->setPen(palette.color(QPalette::ToolTipText));
        painter->drawText(boundingRect().adjusted(kPadding, kPadding, -kPadding, -kPadding),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text_);
    }

private:
    QString text_;
};

} // namespace

QQuickItem* addPopoverNote(QQuickWindow& window, const QString& text, int margin) {
    auto* root = window.contentItem();
    auto* note = new NoteItem(root, text);
    const auto layout = [note, root, margin] {
        const int width = static_cast<int>(root->width()) - 2 * (margin + kInset);
        const int height = note->heightFor(width);
        note->setPosition(QPointF(margin + kInset, root->height() - margin - kInset - height));
        note->setSize(QSizeF(width, height));
    };
    layout();
    QObject::connect(root, &QQuickItem::widthChanged, note, layout);
    QObject::connect(root, &QQuickItem::heightChanged, note, layout);
    return note;
}

} // namespace wrenfold
