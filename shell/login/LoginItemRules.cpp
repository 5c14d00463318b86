#include "shell/login/LoginItemRules.h"

#include <QFile>
#include <QStringDecoder>

namespace wrenfold {

bool toggleLoginItem(LoginItemService& service) {
    const auto before = service.isEnabled();
    const bool target = !before.value_or(false);
    (void)(target ? service.enable() : service.disable());
    return service.isEnabled().value_or(target);
}

namespace {

bool isOurLegacyItem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) return false;
    return text.contains(QLatin1String("wrenfold"), Qt::CaseSensitive);
}

} // namespace

void migrateLoginItem(LoginItemService& service, const QString& legacyPath) {
    bool legacyFound = false;
    if (!legacyPath.isEmpty() && isOurLegacyItem(legacyPath)) {
        (void)QFile::remove(legacyPath);
        legacyFound = true;
    }
    if (legacyFound || service.isEnabled().value_or(false)) (void)service.enable();
}

} // namespace wrenfold
