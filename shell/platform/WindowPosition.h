#pragma once

#include <QPoint>
#include <QWindow>

#include <optional>

namespace wrenfold {

// Where the window system has the window's top-left corner right now, asked with a round trip:
// during a move by the window manager, Qt learns the new place only when the move ends.
// Nothing where it cannot be asked (not X11, or no answer).
[[nodiscard]] std::optional<QPoint> positionOnServer(QWindow& window);

// Whether the window system has the window straight on the root window. An XEmbed tray takes
// its icons into a window of its own; until it has, Qt shows the icon there, at the screen's
// corner. Nothing where it cannot be asked.
[[nodiscard]] std::optional<bool> onRootWindow(QWindow& window);

} // namespace wrenfold
