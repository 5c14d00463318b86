#pragma once

#include <QQuickWindow>

namespace wrenfold {

// Draws the popover's shadow in the transparent `margin` around its panel (the window's
// content item, which this moves in by `margin` and keeps at the panel's size), fading out
// towards the window's edges. The panel's rounded corners have `radius`.
void installPopoverShadow(QQuickWindow& window, int margin, double radius);

} // namespace wrenfold
