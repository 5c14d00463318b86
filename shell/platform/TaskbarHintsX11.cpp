#include "shell/platform/TaskbarHints.h"

#include "shell/platform/Xcb.h"

#include <algorithm>
#include <vector>

namespace wrenfold {

void keepOutOfTaskbars(QWindow& window) {
    xcb_connection_t* connection = xcb::connection();
    if (connection == nullptr) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = xcb::internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {xcb::internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 xcb::internAtom(connection, "_NET_WM_STATE_SKIP_PAGER"),
                                 xcb::internAtom(connection, "_NET_WM_STATE_STICKY")};

    // Keep the states already set; Qt adds its own (above others) to these when it maps the window.
    std::vector<xcb_atom_t> atoms;
    const auto cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    auto reply = xcb::own(xcb_get_property_reply(connection, cookie, nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        atoms.assign(values, values + reply->value_len);
    }
    for (const xcb_atom_t atom : wanted) {
        if (atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(atoms.size()), atoms.data());
    // Window managers that keep no sticky state (openbox) read "every desktop" from here.
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    const xcb_atom_t desktop = xcb::internAtom(connection, "_NET_WM_DESKTOP");
    if (desktop != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection);
}

} // namespace wrenfold
