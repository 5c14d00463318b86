#include "ui/app/DesktopUi.h"

namespace wrenfold::ui {

DesktopUi::DesktopUi(const Runtime& runtime, int doubleClickMs)
    : shell_(runtime.bridge),
      session_(runtime),
      content_(session_, runtime.scheduler, shell_, doubleClickMs) {}

} // namespace wrenfold::ui
