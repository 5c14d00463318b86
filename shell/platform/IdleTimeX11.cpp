#include "shell/platform/IdleTimeX11.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace wrenfold {

std::unique_ptr<IdleTimeX11> IdleTimeX11::open(const char* display, std::string& why) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program sets the environment
        const char* name = display != nullptr ? display : std::getenv("DISPLAY");
        why = name != nullptr && *name != '\0' ? std::string("no X server answers on display ") + name
                                               : std::string("no X server (DISPLAY is not set)");
        return nullptr;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (extension == nullptr || extension->present == 0) {
        xcb_disconnect(connection);
        why = "the X server has no MIT-SCREEN-SAVER extension";
        return nullptr;
    }
    // The display's default screen; input is counted per display, any root answers alike.
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    xcb_window_t root = screens.data->root;
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i) {
        xcb_screen_next(&screens);
        root = screens.data->root;
    }
    return std::unique_ptr<IdleTimeX11>(new IdleTimeX11(connection, root));
}

IdleTimeX11::~IdleTimeX11() { xcb_disconnect(connection_); }

std::optional<double> IdleTimeX11::secondsSinceLastInput() {
    const auto cookie = xcb_screensaver_query_info(connection_, root_);
    xcb_screensaver_query_info_reply_t* reply = xcb_screensaver_query_info_reply(connection_, cookie, nullptr);
    if (reply == nullptr) return std::nullopt;
    const double seconds = reply->ms_since_user_input / 1000.0;
    std::free(reply);
    return seconds;
}

} // namespace wrenfold
