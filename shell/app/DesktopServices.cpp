#include "shell/app/DesktopServices.h"

#include "shell/AppConfig.h"
#include "shell/login/LoginItemRules.h"
#include "shell/platform/DesktopSession.h"
#include "shell/platform/SessionBackends.h"
#include "shell/platform/XdgAutostart.h"
#include "shell/shortcuts/ShellShortcuts.h"

#include <QDir>

namespace wrenfold {

namespace {

QString inAutostartFolder(const QString& fileName) {
    const QString folder = XdgAutostart::folder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(fileName);
}

} // namespace

DesktopServices::DesktopServices(ShellContext context)
    : context_(context),
      loginItem_(std::make_unique<XdgAutostart>(
          inAutostartFolder(QString::fromLatin1(config::kAppId) + QStringLiteral(".desktop")),
          QString::fromLatin1(config::kProductName), XdgAutostart::currentExecutable())) {}

DesktopServices::~DesktopServices() = default;

void DesktopServices::migrateLoginItem() {
    // Older versions wrote their entry under the product word alone.
    wrenfold::migrateLoginItem(*loginItem_, inAutostartFolder(QStringLiteral("Wrenfold.desktop")));
}

void DesktopServices::startIdleWatcher() {
    std::string why;
    auto idleTime = openSessionIdleTime(session_, why);
    if (!idleTime) {
        writeToStandardError(std::string(config::kProductName) + ": runs without noticing idle time: " + why);
        return;
    }
    idleWatcher_ = std::make_unique<IdleWatcher>(std::move(idleTime), context_.state.timerRunning,
                                                 announceReturn(context_.events, context_.popover));
}

void DesktopServices::registerShortcuts() {
    shortcuts_ = openSessionShortcuts(session_, shellShortcutCommand);
    registerShellShortcuts(*shortcuts_, context_.events, [&popover = context_.popover] { popover.toggle(); });
}

} // namespace wrenfold
