#include "runtime/QtHttp.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace wrenfold {

namespace {

// The manager always has a jar; this one keeps nothing and offers nothing.
class RefusingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    bool insertCookie(const QNetworkCookie&) override { return false; }
    bool updateCookie(const QNetworkCookie&) override { return false; }
};

std::string lower(const QByteArray& bytes) { return bytes.toLower().toStdString(); }

// Errors that Qt raises for an HTTP answer with an error status: the answer itself arrived.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

struct Exchange {
    HttpHandlers handlers;
    QPointer<QNetworkReply> reply;
    bool cancelled = false;
    bool headSent = false;
    bool done = false;

    bool live() const { return !cancelled && !done; }

    void sendHead() {
        if (headSent || !live() || !reply) return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        headSent = true;
        HttpResponseHead head{status.toInt(), {}};
        for (const auto& [name, value] : reply->rawHeaderPairs()) head.headers.emplace_back(lower(name), value.toStdString());
        if (handlers.onHead) handlers.onHead(head);
    }

    void sendData() {
        if (!live() || !reply) return;
        sendHead();
        if (!live() || !headSent) return;
        const QByteArray piece = reply->readAll();
        if (!piece.isEmpty() && handlers.onData) handlers.onData(std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
    }

    void finish() {
        if (!live() || !reply) return;
        const auto error = reply->error();
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (error == QNetworkReply::NoError || (answered && isHttpStatusError(error))) {
            sendData();
            if (!live()) return;
            if (!headSent) {
                fail(HttpFailure::Kind::Network, "The server sent no HTTP answer");
                return;
            }
            done = true;
            if (handlers.onEnd) handlers.onEnd();
            return;
        }
        // Our own cancel never gets here, so a cancelled operation is the silence watchdog.
        const std::string message = error == QNetworkReply::OperationCanceledError
                                        ? std::string("Connection timed out")
                                        : reply->errorString().toStdString();
        fail(headSent ? HttpFailure::Kind::BodyRead : HttpFailure::Kind::Network, message);
    }

    void fail(HttpFailure::Kind kind, std::string message) {
        done = true;
        if (handlers.onFailure) handlers.onFailure(HttpFailure{kind, std::move(message)});
    }
};

class QtHttpCall final : public HttpCall {
public:
    explicit QtHttpCall(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
    ~QtHttpCall() override { cancel(); }

    void cancel() override {
        if (!exchange_->live()) return;
        exchange_->cancelled = true;
        if (QNetworkReply* reply = exchange_->reply) {
            // Callbacks stop first; the reply goes once control is back in the event loop.
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
            reply->abort();
            reply->deleteLater();
        }
    }

private:
    std::shared_ptr<Exchange> exchange_;
};

} // namespace

QtHttp::QtHttp(std::chrono::milliseconds silenceLimit) : silenceLimit_(silenceLimit) {
    manager_.setCookieJar(new RefusingCookieJar(&manager_));
    manager_.setCache(nullptr);
}

QtHttp::~QtHttp() = default;

std::unique_ptr<HttpCall> QtHttp::send(HttpRequest request, HttpHandlers handlers) {
    QNetworkRequest qtRequest(QUrl(QString::fromStdString(request.url)));
    for (const auto& [name, value] : request.headers)
        qtRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    qtRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    qtRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    qtRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    qtRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    qtRequest.setTransferTimeout(static_cast<int>(silenceLimit_.count()));

    auto exchange = std::make_shared<Exchange>();
    exchange->handlers = std::move(handlers);
    const QByteArray method = QByteArray::fromStdString(request.method);
    QNetworkReply* reply = request.body
                               ? manager_.sendCustomRequest(qtRequest, method, QByteArray::fromStdString(*request.body))
                               : manager_.sendCustomRequest(qtRequest, method);
    exchange->reply = reply;

    // Each slot holds the exchange, so a handler may drop its call while it runs.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange] {
        if (exchange->reply) {
            // A redirect that Qt follows is not the answer.
            const int status = exchange->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const bool followed = status >= 300 && status < 400 && exchange->reply->hasRawHeader("location");
            if (!followed) exchange->sendHead();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange] { exchange->sendData(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [exchange] {
        QNetworkReply* finished = exchange->reply;
        exchange->finish();
        if (finished) finished->deleteLater();
    });
    return std::make_unique<QtHttpCall>(exchange);
}

} // namespace wrenfold
