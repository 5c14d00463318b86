#include "shell/platform/GlobalPressMonitor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>

#include "shell/platform/Xcb.h"

#include <xcb/xinput.h>

namespace wrenfold {

namespace {

// Buttons 4 to 7 are the wheel's steps, not presses.
bool isWheel(std::uint32_t button) { return button >= 4 && button <= 7; }

} // namespace

GlobalPressMonitor::GlobalPressMonitor() {
    xcb_connection_t* connection = xcb::connection();
    if (connection == nullptr) return;
    const auto* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (extension == nullptr || !extension->present) return;
    connection_ = connection;
    root_ = xcb::rootWindow(connection);
    opcode_ = extension->major_opcode;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalPressMonitor::~GlobalPressMonitor() {
    if (connection_ == nullptr) return;
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
    (void)setWatching(false);
}

bool GlobalPressMonitor::setWatching(bool on) {
    if (connection_ == nullptr) return false;
    if (on == watching_) return true;
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    // Our own mask for all master devices; Qt's masks on the root (for other device ids) stay.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE)
              : 0u};
    const auto cookie = xcb_input_xi_select_events_checked(connection, root_, 1, &mask.head);
    if (xcb::own(xcb_request_check(connection, cookie))) return false;
    watching_ = on;
    return true;
}

bool GlobalPressMonitor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!watching_ || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return false;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != opcode_) return false;
    const bool press = generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
    if (!press && generic->event_type != XCB_INPUT_RAW_BUTTON_RELEASE) return false;
    const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event); // same layout
    if (isWheel(raw->detail)) return true;
    if (!press) {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT released(); }, Qt::QueuedConnection);
    } else {
        // Where the pointer is now (a round trip; raw events carry no place), and the rest
        // outside Qt's event reading, since it may hide a window.
        QMetaObject::invokeMethod(
            this, [this, at = QCursor::pos()] { Q_EMIT pressed(at); }, Qt::QueuedConnection);
    }
    return true; // Qt has no use for raw events
}

} // namespace wrenfold
