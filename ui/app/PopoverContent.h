#pragma once

#include "ui/root/SessionGate.h"
#include "ui/toolkit/ColorScheme.h"
#include "ui/toolkit/Theme.h"
#include "ui/update/UpdateChecker.h"
#include "ui/update/UpdateViewModel.h"

#include <QPointer>
#include <QQuickItem>

#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace wrenfold::ui {

// A package build leaves updates to the package manager: no checks, scheduled or asked for.
enum class UpdateChecks { On, Off };

// The popover's content in the shell's window. The session gate (and with it the signed-in
// store) runs from launch, whether or not the popover was ever shown; the QML scene, which
// costs most of the memory, is built on the first show only.
class PopoverContent final {
public:
    PopoverContent(SessionServices& services, Scheduler& scheduler, ShellApi& shell, int doubleClickMs);
    ~PopoverContent();
    PopoverContent(const PopoverContent&) = delete;
    PopoverContent& operator=(const PopoverContent&) = delete;

    // Reads the stored session, whose answer brings the first screen, starts the update checks
    // (when on), which run whether or not anyone signs in, and asks the desktop for its colour
    // scheme, whose answer is then in before the first show.
    void start(UpdateChecks checks);
    // Builds the scene into the popover window unless it exists; call before its first show.
    // False (with the QML errors on standard error) when the screens cannot load.
    bool ensureScene(QQuickWindow& window);
    [[nodiscard]] bool hasScene() const { return root_ != nullptr; }

    [[nodiscard]] SessionGate& gate() { return gate_; }
    [[nodiscard]] Theme& theme() { return theme_; }
    [[nodiscard]] UpdateChecker& updateChecker() { return updateChecker_; }

private:
    Theme theme_;
    SessionGate gate_;
    UpdateChecker updateChecker_;
    UpdateViewModel updates_{updateChecker_};
    std::unique_ptr<ColorSchemeWatcher> scheme_;
    std::unique_ptr<QQmlEngine> engine_;
    QPointer<QQuickItem> root_;
};

} // namespace wrenfold::ui
