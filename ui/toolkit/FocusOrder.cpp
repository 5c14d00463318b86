#include "ui/toolkit/FocusOrder.h"

#include <algorithm>

namespace wrenfold::ui {

void FocusOrder::sortChildren(QQuickItem* parent) {
    if (!parent) return;
    QList<QQuickItem*> shown;
    for (auto* child : parent->childItems()) {
        if (child->isVisible()) shown.append(child);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const QQuickItem* a, const QQuickItem* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    for (qsizetype i = 1; i < shown.size(); ++i) shown[i]->stackAfter(shown[i - 1]);
}

void FocusOrder::reveal(QQuickItem* flickable, QQuickItem* item, qreal margin) {
    if (!flickable || !item) return;
    auto* content = flickable->property("contentItem").value<QQuickItem*>();
    const QQuickItem* inside = item;
    while (inside && inside != content) inside = inside->parentItem();
    if (!inside) return;
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y() - margin;
    const qreal bottom = top + item->height() + 2 * margin;
    const qreal contentY = flickable->property("contentY").toReal();
    const qreal height = flickable->height();
    const qreal first = flickable->property("originY").toReal();
    const qreal last = first + std::max<qreal>(0, flickable->property("contentHeight").toReal() - height);
    if (top < contentY) {
        flickable->setProperty("contentY", std::max(first, top));
    } else if (bottom > contentY + height) {
        flickable->setProperty("contentY", std::min(last, bottom - height));
    }
}

} // namespace wrenfold::ui
