#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>

#include <cstdint>

namespace wrenfold {

// Sees presses and releases of mouse buttons anywhere on the screen, also in other programs'
// windows, on the desktop and while the window manager holds the pointer (moving a window),
// none of which tell us through focus. Wheel steps are not presses. On X11 these are XInput 2
// raw button events on the root window; watching costs nothing until a button is used.
// Main thread only.
class GlobalPressMonitor final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    GlobalPressMonitor();
    ~GlobalPressMonitor() override;
    GlobalPressMonitor(const GlobalPressMonitor&) = delete;
    GlobalPressMonitor& operator=(const GlobalPressMonitor&) = delete;

    // Starts or stops watching; false when this display cannot report presses.
    bool setWatching(bool on);
    [[nodiscard]] bool watching() const { return watching_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // The pointer's place on the screen at the press, in Qt's screen coordinates.
    void pressed(QPoint global);
    void released();

private:
    void* connection_ = nullptr; // xcb_connection_t*, kept opaque to keep xcb out of headers
    std::uint32_t root_ = 0;
    std::uint8_t opcode_ = 0;
    bool watching_ = false;
};

} // namespace wrenfold
