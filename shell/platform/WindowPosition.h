#pragma once

#include <QPoint>
#include <QWindow>

#include <optional>

namespace wrenfold {

// Where the window system has the window's top-left corner right now, asked with a round trip:
// during a move by the window manager, Qt learns the new place only when the move ends.
// Nothing where it cannot be asked (not X11, or no answer).
[[nodiscard]] std::optional<QPoint> positionOnServer(QWindow& window);

} // namespace wrenfold
