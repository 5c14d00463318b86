#pragma once

#include <QQuickWindow>

#include <functional>

namespace wrenfold {

// The popover's content when no screens are plugged in: a translucent panel with the window's
// rounded corners and, when the screens could not start, the reason. Pressing it starts a drag,
// like the screens' drag strip.
void installPlaceholderPanel(QQuickWindow& window, std::function<void()> onPress, const QString& message = {});

} // namespace wrenfold
