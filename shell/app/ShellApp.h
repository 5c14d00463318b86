#pragma once

#include "shell/AppState.h"
#include "shell/app/CommandLine.h"
#include "shell/bridge/CommandRegistry.h"
#include "shell/bridge/EventHub.h"
#include "shell/bridge/InProcessShellBridge.h"
#include "shell/bridge/UrlOpener.h"
#include "shell/platform/GlobalPressMonitor.h"
#include "shell/popover/PlacementStore.h"
#include "shell/popover/Popover.h"
#include "shell/title/TitleUpdater.h"
#include "shell/tray/Tray.h"
#include "shell/tray/TrayMenu.h"

#include <QString>

#include <functional>
#include <memory>

namespace wrenfold {

class DesktopServices;

// What pieces of the shell built elsewhere (sign-in, shortcuts, idle watcher, updater) get to
// register their commands and reach the popover. Main thread, during start-up.
struct ShellContext {
    CommandRegistry& commands;
    EventHub& events;
    Popover& popover; // showQueued() may be called from any thread
    AppState& state;
};

// The running shell: everything of the start-up sequence from the command handlers to the
// tray. Members are declared in start-up order and torn down in reverse.
class ShellApp {
public:
    // `placementPath`: popover.json, or empty to keep the placement in memory only (and to say
    // nothing about a missing tray, which is noted once beside it).
    explicit ShellApp(const QString& placementPath);
    ~ShellApp();
    ShellApp(const ShellApp&) = delete;
    ShellApp& operator=(const ShellApp&) = delete;

    // Set-up: login item, title updater thread, idle watcher, tray menu and icon, the monitor of
    // presses elsewhere, global shortcuts. The popover exists (hidden) before.
    void start();

    [[nodiscard]] ShellContext context() { return {commands_, events_, popover_, state_}; }
    // The UI layer's bridge to this shell.
    [[nodiscard]] ShellBridge& bridge() { return bridge_; }
    // The popover window `main`; screens plug in with popover().setContentLoader() before start().
    [[nodiscard]] Popover& popover() { return popover_; }
    [[nodiscard]] TrayMenu& trayMenu() { return menu_; }
    [[nodiscard]] Tray& tray() { return tray_; }
    // What a launch asked for, this one's or a later one's. The timer is toggled once the UI
    // layer has told its state: before, no one would know what the toggle means.
    void perform(LaunchAction action);

    // popover.json and the screens' storage in the program's folder of the user's data
    // directory; empty when unresolved. The storage's folder is created when missing.
    [[nodiscard]] static QString defaultPlacementPath();
    [[nodiscard]] static QString defaultStoragePath();

private:
    void registerCommands();
    void noteMissingTrayHost();
    void timerReported(bool running);

    AppState state_;
    EventHub events_;
    CommandRegistry commands_;
    UrlOpener opener_;
    PlacementStore placement_;
    Popover popover_;
    InProcessShellBridge bridge_;
    std::unique_ptr<DesktopServices> desktop_; // login item, idle watcher, shortcuts
    TrayMenu menu_;
    Tray tray_;
    std::unique_ptr<TitleUpdater> titleUpdater_;
    std::unique_ptr<GlobalPressMonitor> pressMonitor_;
    QString trayNoteMarker_;
    bool timerKnown_ = false;
    bool timerToggleWaits_ = false;
};

// The whole program: application, single instance, shell, event loop. `attach` runs after the
// shell is built and before its set-up, to plug in the UI layer. `launch` goes to the running
// instance when there is one, else this one does it once set up. Answers the exit code.
int runShell(int argc, char** argv, LaunchAction launch, const std::function<void(ShellApp&)>& attach);

} // namespace wrenfold
