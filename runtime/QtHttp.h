#pragma once

#include "ports/Http.h"

#include <QNetworkAccessManager>

#include <chrono>

namespace wrenfold {

// Http over QNetworkAccessManager: no cookies sent or stored, no HTTP cache, and a watchdog
// that turns a connection silent for `silenceLimit` into a failure. Use on the thread that
// created it. Event streams (GET with `accept: text/event-stream`) go over a socket of their
// own on that thread instead (see SocketHttpCall.h).
class QtHttp final : public Http {
public:
    // Long enough that a change stream sending keep-alives every 30 to 60 s is never cut.
    static constexpr std::chrono::milliseconds kDefaultSilenceLimit{90'000};

    explicit QtHttp(std::chrono::milliseconds silenceLimit = kDefaultSilenceLimit);
    ~QtHttp() override;
    QtHttp(const QtHttp&) = delete;
    QtHttp& operator=(const QtHttp&) = delete;

    std::unique_ptr<HttpCall> send(HttpRequest request, HttpHandlers handlers) override;

private:
    QNetworkAccessManager manager_;
    std::chrono::milliseconds silenceLimit_;
};

} // namespace wrenfold
