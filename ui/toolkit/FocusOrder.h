#pragma once

#include <QObject>
#include <QQuickItem>

namespace wrenfold::ui {

// Tab follows the item tree. A list view puts its footer and its reused rows in that tree in
// the order they were made, not the order they are shown: `sortChildren` puts an item's
// visible children back in reading order (top to bottom, then left to right). `reveal` scrolls
// a flickable the least that shows a focused item whole, with `margin` above and below; an item
// outside the flickable's content is left where it is.
class FocusOrder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE static void sortChildren(QQuickItem* parent);
    Q_INVOKABLE static void reveal(QQuickItem* flickable, QQuickItem* item, qreal margin);
};

} // namespace wrenfold::ui
