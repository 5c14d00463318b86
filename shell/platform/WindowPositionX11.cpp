#include "shell/platform/WindowPosition.h"

#include "shell/platform/Xcb.h"

namespace wrenfold {

std::optional<QPoint> positionOnServer(QWindow& window) {
    xcb_connection_t* connection = xcb::connection();
    if (connection == nullptr) return std::nullopt;
    const auto cookie = xcb_translate_coordinates(connection, static_cast<xcb_window_t>(window.winId()),
                                                  xcb::rootWindow(connection), 0, 0);
    auto reply = xcb::own(xcb_translate_coordinates_reply(connection, cookie, nullptr));
    if (!reply) return std::nullopt;
    // Qt's window positions are in device-independent pixels.
    return QPoint(reply->dst_x, reply->dst_y) / window.devicePixelRatio();
}

std::optional<bool> onRootWindow(QWindow& window) {
    xcb_connection_t* connection = xcb::connection();
    if (connection == nullptr) return std::nullopt;
    const auto cookie = xcb_query_tree(connection, static_cast<xcb_window_t>(window.winId()));
    auto reply = xcb::own(xcb_query_tree_reply(connection, cookie, nullptr));
    if (!reply) return std::nullopt;
    return reply->parent == reply->root;
}

} // namespace wrenfold
