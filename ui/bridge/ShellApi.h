#pragma once

#include "ports/ShellBridge.h"
#include "ports/Subscription.h"
#include "ui/bridge/RunningTimer.h"

#include <functional>
#include <optional>
#include <string>

namespace wrenfold {

// Payload of `idle-returned`.
struct IdleReturn {
    double awaySinceMs = 0;
    double awaySeconds = 0;
};

// The wrappers every screen uses instead of calling the shell directly. Outside the shell
// (bridge.insideShell() false) commands do nothing and subscriptions never fire, so screens
// can call everything unconditionally.
class ShellApi {
public:
    using Console = std::function<void(const std::string& line)>;

    // `console` receives diagnostic lines (default: standard error).
    explicit ShellApi(ShellBridge& bridge, Console console = {});

    void reportTimer(const std::optional<RunningTimer>& timer);
    void reportServerUrl(const std::string& url);
    void closePopover();
    void startDrag();
    void attachPopover();
    void holdOpen(bool on);

    Subscription onPopoverShown(std::function<void()> handler);
    Subscription onTrayAction(std::function<void(const std::string& action)> handler);
    Subscription onIdleReturn(std::function<void(const IdleReturn&)> handler);
    // Asks the shell for the current state once, then follows `popover-detached`.
    Subscription onDetachedChange(std::function<void(bool detached)> handler);

    // Opens with the user's default application; a failure goes to the console only.
    void openUrl(const std::string& url);

    [[nodiscard]] ShellBridge& bridge() const { return bridge_; }

private:
    void fireAndForget(const std::string& command, const nlohmann::json& args = nlohmann::json::object());
    Subscription listenInside(const std::string& event, std::function<void(const nlohmann::json&)> handler);

    ShellBridge& bridge_;
    Console console_;
};

} // namespace wrenfold
