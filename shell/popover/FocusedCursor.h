#pragma once

class QQuickWindow;

namespace wrenfold {

// A focused text field blinks its cursor twice a second even in a hidden window, waking the
// program for nothing: the popover turns the cursor of the window's focused field off while it is
// hidden and on again when it shows. Items without a text cursor are left alone.
void showFocusedCursor(QQuickWindow& window, bool shown);

} // namespace wrenfold
