#pragma once

#include <QObject>
#include <QQuickItem>

namespace wrenfold::ui {

// Tab follows the item tree. A list view puts its footer and its reused rows in that tree in
// the order they were made, not the order they are shown: `sortChildren` puts an item's
// visible children back in reading order (top to bottom, then left to right).
class FocusOrder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE static void sortChildren(QQuickItem* parent);
};

} // namespace wrenfold::ui
