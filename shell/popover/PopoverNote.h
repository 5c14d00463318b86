#pragma once

#include <QQuickItem>
#include <QString>

namespace wrenfold {

// A short note of the shell's own along the bottom of the popover's panel, over the screens
// (object name "popoverNote", its text in the property "text"). `margin`: the room around the
// panel for its shadow. Owned by the window's content item; delete it to take it away.
[[nodiscard]] QQuickItem* addPopoverNote(QQuickWindow& window, const QString& text, int margin);

} // namespace wrenfold
