#include "runtime/QtRuntime.h"

#include <QDir>
#include <QStandardPaths>

namespace wrenfold {

std::string QtRuntime::defaultStoragePath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
    return QDir(folder).filePath(QStringLiteral("storage.sqlite3")).toStdString();
}

RuntimeOpen QtRuntime::create(ShellBridge& bridge, Options options) {
    std::string path = options.storagePath.empty() ? defaultStoragePath() : options.storagePath;
    if (path.empty()) return {nullptr, "Cannot create the app data folder"};
    auto opened = SqliteKeyValueStorage::open(path);
    if (!opened.storage) return {nullptr, std::move(opened.error)};
    return {std::unique_ptr<QtRuntime>(new QtRuntime(bridge, std::move(opened.storage), options.httpSilenceLimit)), {}};
}

} // namespace wrenfold
