#pragma once

#include <QUrl>

#include <functional>
#include <string>

namespace wrenfold {

// True for https URLs of any host and http URLs of localhost or 127.0.0.1 (any port): the
// only forms the program hands to the user's default application.
[[nodiscard]] bool isOpenableUrl(const QUrl& url);

// Opens allowed URLs with the user's default application.
class UrlOpener {
public:
    using Launcher = std::function<bool(const QUrl&)>;

    // The default launcher is QDesktopServices::openUrl.
    explicit UrlOpener(Launcher launcher = {});

    // Empty on success, else why it was not opened.
    [[nodiscard]] std::string open(const std::string& url) const;
    // The service's own web app, whose address the user chose at sign-in: any http or https
    // URL with a host (a service on the local network may lack TLS).
    [[nodiscard]] std::string openWebApp(const std::string& url) const;

private:
    Launcher launcher_;
};

} // namespace wrenfold
