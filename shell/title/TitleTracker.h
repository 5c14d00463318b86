#pragma once

#include <optional>
#include <string>

namespace wrenfold {

// One change for the tray, in the order the main thread applies it.
struct TrayChange {
    std::optional<bool> running; // set when the icon must switch
    std::optional<std::string> title;
    std::string toolTip;
};

// Remembers what the tray shows so that an unchanged title costs no tray call.
class TitleTracker {
public:
    // The change to apply for `title`, or nothing when it equals the last applied one.
    [[nodiscard]] std::optional<TrayChange> update(const std::optional<std::string>& title);

private:
    std::optional<std::string> lastTitle_;
    bool lastRunning_ = false;
};

} // namespace wrenfold
