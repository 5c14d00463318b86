#include "shell/platform/XdgAutostart.h"

#include "shell/login/AutostartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace wrenfold {

XdgAutostart::XdgAutostart(QString entryPath, QString name, QString executablePath)
    : entryPath_(std::move(entryPath)),
      name_(std::move(name)),
      executablePath_(std::move(executablePath)) {}

std::optional<bool> XdgAutostart::isEnabled() {
    if (entryPath_.isEmpty()) return std::nullopt;
    return QFileInfo::exists(entryPath_);
}

bool XdgAutostart::enable() {
    if (entryPath_.isEmpty() || executablePath_.isEmpty()) return false;
    if (!QDir().mkpath(QFileInfo(entryPath_).absolutePath())) return false;
    // Replaced in one step: a login never finds half an entry.
    QSaveFile file(entryPath_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const std::string text = autostartEntry(name_.toStdString(), executablePath_.toStdString());
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool XdgAutostart::disable() {
    if (entryPath_.isEmpty()) return false;
    return QFile::remove(entryPath_) || !QFileInfo::exists(entryPath_);
}

QString XdgAutostart::folder() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!config.isEmpty() && QDir::isAbsolutePath(config)) return QDir(config).filePath(QStringLiteral("autostart"));
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) return {};
    return QDir(home).filePath(QStringLiteral(".config/autostart"));
}

QString XdgAutostart::currentExecutable() {
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

} // namespace wrenfold
