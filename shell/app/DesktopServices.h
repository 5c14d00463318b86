#pragma once

#include "shell/app/ShellApp.h"
#include "shell/idle/IdleWatcher.h"
#include "shell/platform/DesktopSession.h"
#include "shell/platform/GlobalShortcuts.h"
#include "shell/platform/LoginItemService.h"

#include <memory>

namespace wrenfold {

// The desktop's services behind the shell's set-up steps: the login item, the idle watcher
// and the two global shortcuts. Main thread.
class DesktopServices {
public:
    explicit DesktopServices(ShellContext context);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    [[nodiscard]] LoginItemService& loginItem() { return *loginItem_; }
    // Replaces an older version's login item; rewrites an enabled one for this executable.
    void migrateLoginItem();
    // From the session's own source of idle time; without one, says why once and goes on without.
    void startIdleWatcher();
    void registerShortcuts();

private:
    ShellContext context_;
    const DesktopSession session_ = currentDesktopSession(); // read once, at start-up
    std::unique_ptr<LoginItemService> loginItem_;
    std::unique_ptr<IdleWatcher> idleWatcher_;
    std::unique_ptr<GlobalShortcuts> shortcuts_;
};

} // namespace wrenfold
