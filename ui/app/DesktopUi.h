#pragma once

#include "ports/Runtime.h"
#include "ui/app/DesktopSession.h"
#include "ui/app/PopoverContent.h"
#include "ui/bridge/ShellApi.h"

namespace wrenfold::ui {

// The UI layer of the running program over the production ports: the session gate with its
// sign-in screen and stores, and the popover's screens, built into the shell's window on the
// first show.
class DesktopUi final {
public:
    DesktopUi(const Runtime& runtime, int doubleClickMs);

    // Reads the stored session (the token through the shell's keychain command).
    void start(UpdateChecks checks) { content_.start(checks); }
    // For the popover's content loader.
    bool buildScene(QQuickWindow& window) { return content_.ensureScene(window); }

    [[nodiscard]] PopoverContent& content() { return content_; }

private:
    ShellApi shell_;
    DesktopSession session_;
    PopoverContent content_;
};

} // namespace wrenfold::ui
