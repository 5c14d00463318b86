#pragma once

#include "ports/Scheduler.h"
#include "ports/Subscription.h"

#include <cstdint>
#include <optional>

#include <QObject>
#include <QString>

namespace wrenfold {
class ShellApi;
}

namespace wrenfold::ui {

// The strip across the popover's top: a press drags, a double press of a detached popover
// pins it back under the tray icon, and so does the pin button shown while detached.
class DragStripViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool detached READ detached NOTIFY detachedChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY detachedChanged)

public:
    // Two presses within `doubleClickMs` (by the scheduler's clock) make a double press.
    DragStripViewModel(ShellApi& shell, Scheduler& clock, int doubleClickMs, QObject* parent = nullptr);

    [[nodiscard]] bool detached() const { return detached_; }
    [[nodiscard]] QString tooltip() const;

    // A press of the primary button on the strip. The window system may take the pointer for
    // the drag, so the click count is reckoned here from the press times alone.
    Q_INVOKABLE void press();
    Q_INVOKABLE void pin();

Q_SIGNALS:
    void detachedChanged();

private:
    ShellApi& shell_;
    Scheduler& clock_;
    int doubleClickMs_;
    std::optional<std::int64_t> firstPressMs_; // the press that may begin a double press
    bool detached_ = false;
    Subscription detachedSubscription_;
};

} // namespace wrenfold::ui
