#include "shell/bridge/UrlOpener.h"

#include <QDesktopServices>

namespace wrenfold {

bool isOpenableUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const auto scheme = url.scheme(); // QUrl lower-cases scheme and host
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const auto host = url.host();
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
}

UrlOpener::UrlOpener(Launcher launcher) : launcher_(std::move(launcher)) {
    if (!launcher_) launcher_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

namespace {

std::string launch(const UrlOpener::Launcher& launcher, const QUrl& url) {
    return launcher(url) ? std::string() : std::string("no application could open it");
}

} // namespace

std::string UrlOpener::open(const std::string& url) const {
    const auto parsed = QUrl(QString::fromStdString(url), QUrl::StrictMode);
    if (!isOpenableUrl(parsed)) return "not an allowed URL (only https, or http on localhost)";
    return launch(launcher_, parsed);
}

std::string UrlOpener::openWebApp(const std::string& url) const {
    const auto parsed = QUrl(QString::fromStdString(url), QUrl::StrictMode);
    const bool web = parsed.scheme() == QLatin1String("https") || parsed.scheme() == QLatin1String("http");
    if (!parsed.isValid() || !web || parsed.host().isEmpty()) return "not a web address";
    return launch(launcher_, parsed);
}

} // namespace wrenfold
