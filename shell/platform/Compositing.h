#pragma once

namespace wrenfold {

// Whether a compositing manager runs, so that transparent window areas show what lies behind
// them (without one they show black). Elsewhere than X11: true.
[[nodiscard]] bool windowsCanBeTranslucent();

} // namespace wrenfold
