#pragma once

#include "shell/platform/IdleTime.h"

#include <memory>
#include <string>

struct xcb_connection_t;

namespace wrenfold {

// Idle time from the X server's MIT-SCREEN-SAVER extension, over a connection of its own so
// that the watcher thread never shares Qt's.
class IdleTimeX11 final : public IdleTime {
public:
    // `display`: an X display name, or null for $DISPLAY. Nothing when no X server with the
    // extension answers; `why` then says what is missing.
    static std::unique_ptr<IdleTimeX11> open(const char* display, std::string& why);
    ~IdleTimeX11() override;

    [[nodiscard]] std::optional<double> secondsSinceLastInput() override;

private:
    IdleTimeX11(xcb_connection_t* connection, unsigned root) : connection_(connection), root_(root) {}

    xcb_connection_t* connection_;
    unsigned root_;
};

} // namespace wrenfold
