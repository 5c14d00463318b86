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

} // namespace wrenfold::ui
