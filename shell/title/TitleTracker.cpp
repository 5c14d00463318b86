/*
 * Compares each title with the last one and builds a tray change only when they differ.
 */
#include "shell/title/TitleTracker.h"

#include "shell/title/TitleText.h"

namespace wrenfold {

std::optional<TrayChange> TitleTracker::update(const std::optional<std::string>& title) {
    if (title == lastTitle_) return std::nullopt;
    lastTitle_ = title;
    TrayChange change;
    const bool running = title.has_value();
    // A change of text alone leaves change.running unset, so the icon is not redrawn.
    if (running != lastRunning_) {
        change.running = running;
        lastRunning_ = running;
    }
    change.title = title;
    change.toolTip = trayToolTip(title);
    return change;
}

} // namespace wrenfold
