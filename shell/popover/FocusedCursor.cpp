#include "shell/popover/FocusedCursor.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace wrenfold {

void showFocusedCursor(QQuickWindow& window, bool shown) {
    QQuickItem* item = window.activeFocusItem();
    // TextInput and TextEdit, and the controls built on them, stop blinking without a cursor.
    if (item && item->property("cursorVisible").isValid()) item->setProperty("cursorVisible", shown);
}

} // namespace wrenfold
