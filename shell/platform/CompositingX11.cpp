#include "shell/platform/Compositing.h"

#include "shell/platform/Xcb.h"

namespace wrenfold {

bool windowsCanBeTranslucent() {
    xcb_connection_t* connection = xcb::connection();
    if (connection == nullptr) return true;
    // The compositing manager of screen 0 owns this selection (desktops with several monitors
    // have them on one X screen).
    return xcb::selectionOwner(connection, "_NET_WM_CM_S0") != XCB_WINDOW_NONE;
}

} // namespace wrenfold
