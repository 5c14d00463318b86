#include "ui/root/DragStripViewModel.h"

#include "ui/bridge/ShellApi.h"

namespace wrenfold::ui {

DragStripViewModel::DragStripViewModel(ShellApi& shell, Scheduler& clock, int doubleClickMs, QObject* parent)
    : QObject(parent),
      shell_(shell),
      clock_(clock),
      doubleClickMs_(doubleClickMs) {
    detachedSubscription_ = shell_.onDetachedChange([this](bool detached) {
        if (detached == detached_) return;
        detached_ = detached;
        Q_EMIT detachedChanged();
    });
}

QString DragStripViewModel::tooltip() const {
    return detached_ ? QStringLiteral("Drag to move · double-click to pin to the menu bar")
                     : QStringLiteral("Drag to move");
}

void DragStripViewModel::press() {
    const std::int64_t now = clock_.nowMs();
    if (firstPressMs_ && now - *firstPressMs_ <= doubleClickMs_) {
        // The second press of a double press: pins a detached popover, else does nothing.
        firstPressMs_.reset();
        if (detached_) shell_.attachPopover();
        return;
    }
    firstPressMs_ = now;
    shell_.startDrag();
}

void DragStripViewModel::pin() { shell_.attachPopover(); }

} // namespace wrenfold::ui
