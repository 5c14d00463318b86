#include "shell/app/ShellApp.h"

#include "shell/AppConfig.h"
#include "shell/app/DataFolder.h"
#include "shell/app/DataFolderLock.h"
#include "shell/app/DesktopServices.h"
#include "shell/app/SingleInstance.h"
#include "shell/bridge/ShellCommands.h"
#include "shell/platform/Compositing.h"
#include "shell/platform/DesktopSession.h"
#include "shell/tray/TrayHost.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace wrenfold {

namespace {

constexpr auto kTrayHostSettle = std::chrono::seconds(3);

} // namespace

ShellApp::ShellApp(const QString& placementPath)
    : placement_(placementPath),
      popover_(state_, placement_, events_, windowsCanBeTranslucent() ? config::kWindowShadowMargin : 0),
      bridge_(commands_, events_, opener_),
      menu_(state_, events_, popover_, opener_, config::kUpdaterEnabled),
      tray_(QDBusConnection::sessionBus(), popover_, menu_) {
    if (!placementPath.isEmpty())
        trayNoteMarker_ = QFileInfo(placementPath).dir().filePath(QStringLiteral("no-tray-noted"));
    registerCommands();
}

ShellApp::~ShellApp() = default;

void ShellApp::registerCommands() {
    registerTimerCommands(commands_, state_, [this](bool running) { timerReported(running); });
    registerPopoverCommands(commands_, popover_);
    // The sign-in commands (oauth_listen and the session-token commands) register here with
    // context() once they exist.
}

void ShellApp::timerReported(bool running) {
    menu_.setStopEnabled(running);
    timerKnown_ = true;
    if (timerToggleWaits_) {
        timerToggleWaits_ = false;
        events_.emitEvent("tray-action", "toggle");
    }
}

void ShellApp::perform(LaunchAction action) {
    switch (action) {
    case LaunchAction::Start:
    case LaunchAction::TogglePopover:
        popover_.toggle();
        return;
    case LaunchAction::ToggleTimer:
        // The same as the shortcut; the day view stops the timer or continues the last entry.
        if (timerKnown_) {
            events_.emitEvent("tray-action", "toggle");
        } else {
            timerToggleWaits_ = true;
        }
        return;
    }
}

void ShellApp::start() {
    desktop_ = std::make_unique<DesktopServices>(context());
    desktop_->migrateLoginItem();
    titleUpdater_ = std::make_unique<TitleUpdater>(state_.timerChannel, [this](TrayChange change) {
        // The updater thread never touches the tray; the main thread applies in order.
        QMetaObject::invokeMethod(
            &tray_, [this, change = std::move(change)] { tray_.apply(change); }, Qt::QueuedConnection);
    });
    desktop_->startIdleWatcher();
    menu_.setLoginItem(&desktop_->loginItem()); // after the migration: shows its outcome
    tray_.start();
    // Presses in other programs and on the desktop hide the popover; the monitor listens only
    // while that can matter.
    pressMonitor_ = std::make_unique<GlobalPressMonitor>();
    QObject::connect(&popover_, &Popover::wantsPressesChanged, pressMonitor_.get(),
                     [monitor = pressMonitor_.get()](bool on) { (void)monitor->setWatching(on); });
    QObject::connect(pressMonitor_.get(), &GlobalPressMonitor::pressed, &popover_, &Popover::pressAnywhere);
    QObject::connect(pressMonitor_.get(), &GlobalPressMonitor::released, &popover_, &Popover::releaseAnywhere);
    (void)pressMonitor_->setWatching(popover_.wantsPresses());
    desktop_->registerShortcuts();
    // A panel started at the same login may register its tray a moment after us.
    QTimer::singleShot(kTrayHostSettle, &popover_, [this] { noteMissingTrayHost(); });
}

// Without a tray the program is out of sight: the first start on such a desktop opens the
// popover once and says how to reach it.
void ShellApp::noteMissingTrayHost() {
    if (trayNoteMarker_.isEmpty() || QFile::exists(trayNoteMarker_) || trayHostPresent(QDBusConnection::sessionBus()))
        return;
    QDir().mkpath(QFileInfo(trayNoteMarker_).path());
    QFile marker(trayNoteMarker_);
    (void)marker.open(QIODevice::WriteOnly);
    popover_.showWithNote(QStringLiteral("This desktop shows no tray icons. Open Wrenfold Timer from your "
                                         "applications again to show or hide this window."));
}

QString ShellApp::defaultPlacementPath() {
    const auto folder = dataFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("popover.json"));
}

QString ShellApp::defaultStoragePath() {
    const auto folder = dataFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
    return QDir(folder).filePath(QStringLiteral("storage.sqlite3"));
}

namespace {

int fail(const QString& why) {
    std::fprintf(stderr, "error while running %s: %s\n", config::kProductName, qPrintable(why));
    return 1;
}

// The program's arguments, with "-platform {name}" added when the session calls for a platform.
// Qt takes the option out again; the arguments live as long as the application.
class PlatformArguments {
public:
    PlatformArguments(int argc, char** argv, const std::optional<std::string>& platform)
        : platform_(platform.value_or(std::string())) {
        for (int i = 0; i < argc; ++i) pointers_.push_back(argv[i]);
        if (!platform_.empty()) {
            pointers_.insert(pointers_.begin() + (argc > 0 ? 1 : 0), {option_.data(), platform_.data()});
        }
        count_ = static_cast<int>(pointers_.size());
        pointers_.push_back(nullptr);
    }
    int& count() { return count_; }
    char** values() { return pointers_.data(); }

private:
    std::string option_ = "-platform";
    std::string platform_;
    std::vector<char*> pointers_;
    int count_ = 0;
};

} // namespace

int runShell(int argc, char** argv, LaunchAction launch, const std::function<void(ShellApp&)>& attach) {
    try {
        // The software scene graph keeps a hidden tray program small (no GL stack loaded).
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // On a Wayland session Qt runs through Xwayland unless the user chose a platform: only
        // there can the popover place itself under the tray icon and keep above other windows.
        PlatformArguments arguments(argc, argv, preferredQtPlatform(currentDesktopSession()));
        QApplication app(arguments.count(), arguments.values());
        QApplication::setApplicationName(QString::fromLatin1(config::kProductName));
        QApplication::setApplicationVersion(QString::fromLatin1(config::kVersion));
        QApplication::setQuitOnLastWindowClosed(false);

        SingleInstance instance(SingleInstance::defaultSocketPath(QString::fromLatin1(config::kAppId)));
        const QByteArray message = QByteArray::fromStdString(handOverMessage(launch));
        switch (instance.claim(message)) {
        case SingleInstance::Role::HandedOver:
            return 0;
        case SingleInstance::Role::Failed:
            return fail(instance.errorString());
        case SingleInstance::Role::Primary:
            break;
        }
        // Only the instance may touch the files; before anything opens them.
        DataFolderLock folderLock(dataFolder());
        if (const auto refused = claimDataFolder(folderLock, instance.socketPath(), message)) return *refused;
        moveLegacyData(legacyDataFolder(), dataFolder());

        ShellApp shell(ShellApp::defaultPlacementPath());
        QObject::connect(&instance, &SingleInstance::received, &app,
                         [&shell](const QByteArray& line) { shell.perform(handOverAction(line.toStdString())); });
        if (attach) attach(shell);
        shell.start();
        // A plain start keeps the popover hidden.
        if (launch != LaunchAction::Start) shell.perform(launch);
        return QApplication::exec();
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
}

} // namespace wrenfold
