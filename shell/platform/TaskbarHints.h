#pragma once

#include <QWindow>

namespace wrenfold {

// Keeps a window out of task bars and pagers and on every desktop at once: the popover belongs
// to the tray icon, which the user sees wherever they are. On X11 the window manager reads the
// hints when the window is mapped and may drop them when it is hidden, so call this before every
// show. Elsewhere it does nothing.
void keepOutOfTaskbars(QWindow& window);

} // namespace wrenfold
