#include "shell/app/DataFolder.h"

#include "shell/AppConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>
#include <map>
#include <vector>

namespace wrenfold {

namespace {

QString inDataHome(const char* name) {
    const auto base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(QString::fromUtf8(name));
}

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// "storage.sqlite3-wal" belongs with "storage.sqlite3".
QString databaseOf(const QString& name) {
    for (const auto* suffix : kCompanions) {
        if (name.endsWith(QLatin1String(suffix))) return name.chopped(static_cast<qsizetype>(std::strlen(suffix)));
    }
    return name;
}

bool groupTaken(const QDir& folder, const QString& database) {
    if (QFileInfo::exists(folder.filePath(database))) return true;
    for (const auto* suffix : kCompanions) {
        if (QFileInfo::exists(folder.filePath(database + QLatin1String(suffix)))) return true;
    }
    return false;
}

} // namespace

QString dataFolder() { return inDataHome(config::kAppId); }

QString legacyDataFolder() { return inDataHome(config::kProductName); }

void moveLegacyData(const QString& legacy, const QString& folder) {
    QDir from(legacy);
    if (legacy.isEmpty() || folder.isEmpty() || !from.exists() || QFileInfo(legacy) == QFileInfo(folder)) return;
    QDir to(folder);
    if (!to.mkpath(QStringLiteral("."))) return;

    std::map<QString, std::vector<QString>> groups;
    for (const auto& name : from.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        groups[databaseOf(name)].push_back(name);
    for (const auto& [database, names] : groups) {
        if (groupTaken(to, database)) continue;
        for (const auto& name : names) (void)QDir().rename(from.filePath(name), to.filePath(name));
    }
    (void)QDir().rmdir(legacy); // only when empty
}

} // namespace wrenfold
