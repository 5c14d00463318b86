#include "runtime/QtHttp.h"

#include "runtime/MultipartBody.h"
#include "runtime/SocketHttpCall.h"

#include <QHttpMultiPart>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cstring>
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

// A request body that can be read only once. When a connection closes before the answer, Qt's
// HTTP layer sends the request again by itself, after rewinding its body; a body that refuses
// the rewind turns that second sending into a failure (ContentReSendError), so the request goes
// out exactly once, as its caller decided. A body none of which has gone out yet may be
// rewound: the server cannot have acted on it. An empty body cannot tell, so it never rewinds.
class BodyReadOnce final : public QIODevice {
public:
    BodyReadOnce(QByteArray bytes, QObject* parent)
        : QIODevice(parent),
          bytes_(std::move(bytes)),
          handedOut_(bytes_.isEmpty()) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return !handedOut_; }
    qint64 bytesAvailable() const override { return bytes_.size() - position_ + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return position_ >= bytes_.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (position_ >= bytes_.size()) return -1;
        handedOut_ = true;
        const qint64 n = std::min<qint64>(maxSize, bytes_.size() - position_);
        std::memcpy(data, bytes_.constData() + position_, static_cast<std::size_t>(n));
        position_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 position_ = 0;
    bool handedOut_;
};

// A change stream: open for as long as the program runs, so it is read on this thread.
bool isEventStream(const HttpRequest& request) {
    if (request.method != "GET" || request.body || request.form) return false;
    const auto accept = headerValue(request.headers, "accept");
    return accept && accept->find("text/event-stream") != std::string::npos;
}

// Requests that may be sent twice without harm; every other goes out once.
bool isSafeToRepeat(const std::string& method) { return method == "GET" || method == "HEAD"; }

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
        for (const auto& [name, value] : reply->rawHeaderPairs())
            head.headers.emplace_back(lower(name), value.toStdString());
        if (handlers.onHead) handlers.onHead(head);
    }

    void sendData() {
        if (!live() || !reply) return;
        sendHead();
        if (!live() || !headSent) return;
        const QByteArray piece = reply->readAll();
        if (!piece.isEmpty() && handlers.onData)
            handlers.onData(std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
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
        const std::string message = error == QNetworkReply::OperationCanceledError ? std::string("Connection timed out")
                                    : error == QNetworkReply::ContentReSendError
                                        ? std::string("The connection closed before the server answered")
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
    if (isEventStream(request)) return sendOverSocket(request, std::move(handlers), silenceLimit_);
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
    QNetworkReply* reply = nullptr;
    if (request.form) {
        // Qt writes the boundary and the content type; its parts refuse a second reading.
        auto* form = multipartBody(*request.form);
        reply = manager_.sendCustomRequest(qtRequest, method, form);
        form->setParent(reply);
    } else if (request.body || !isSafeToRepeat(request.method)) {
        const QByteArray bytes = QByteArray::fromStdString(request.body.value_or(std::string()));
        // Read straight from the body, never from a copy that Qt could rewind.
        qtRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        qtRequest.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
        auto* body = new BodyReadOnce(bytes, nullptr);
        reply = manager_.sendCustomRequest(qtRequest, method, body);
        body->setParent(reply);
    } else {
        reply = manager_.sendCustomRequest(qtRequest, method);
    }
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
