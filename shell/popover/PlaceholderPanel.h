#pragma once

#include <QQuickWindow>

#include <functional>

namespace wrenfold {

// The popover's content until the screens are plugged in: an empty translucent panel with the
// window's rounded corners. Pressing it starts a drag, like the screens' drag strip.
void installPlaceholderPanel(QQuickWindow& window, std::function<void()> onPress);

} // namespace wrenfold
