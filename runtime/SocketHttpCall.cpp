#include "runtime/SocketHttpCall.h"

#include "runtime/HttpResponseReader.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace wrenfold {

namespace {

// A header that could end its line early would let its value write headers of its own.
bool fitsOnItsLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<QByteArray> requestBytes(const QUrl& url, const HttpRequest& request) {
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':')) host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != defaultPort) host += ':' + QByteArray::number(url.port());

    QByteArray bytes = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || !fitsOnItsLine(name) || !fitsOnItsLine(value) || name.find(':') != std::string::npos)
            return std::nullopt;
        bytes += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
    }
    // The body of a stream runs until either side closes; nothing is sent after it.
    bytes += "Connection: close\r\n\r\n";
    return bytes;
}

struct SocketExchange {
    HttpHandlers handlers;
    HttpResponseReader reader;
    QPointer<QTcpSocket> socket;
    QTimer* silence = nullptr; // a child of the socket
    bool live = true;

    void deliver(const std::vector<HttpReadEvent>& events) {
        for (const auto& event : events) {
            if (!live) return;
            if (const auto* head = std::get_if<HttpResponseHead>(&event)) {
                if (handlers.onHead) handlers.onHead(*head);
            } else if (const auto* piece = std::get_if<std::string>(&event)) {
                if (handlers.onData) handlers.onData(*piece);
            } else if (std::holds_alternative<HttpBodyEnd>(event)) {
                stop();
                if (handlers.onEnd) handlers.onEnd();
            } else {
                stop();
                if (handlers.onFailure) handlers.onFailure(std::get<HttpFailure>(event));
            }
        }
    }

    void failNow(const QString& message) {
        if (!live) return;
        deliver({HttpFailure{reader.headRead() ? HttpFailure::Kind::BodyRead : HttpFailure::Kind::Network,
                             message.toStdString()}});
    }

    void closed() {
        if (!live || !socket) return;
        deliver(reader.feed(socket->readAll().toStdString()));
        deliver(reader.close());
    }

    // No callback after this; the socket goes once control is back in the event loop.
    void stop() {
        live = false;
        if (!socket) return;
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        silence->stop();
        socket->abort();
        socket->deleteLater();
        socket = nullptr;
    }
};

class SocketHttpCall final : public HttpCall {
public:
    explicit SocketHttpCall(std::shared_ptr<SocketExchange> exchange) : exchange_(std::move(exchange)) {}
    ~SocketHttpCall() override { cancel(); }
    void cancel() override { exchange_->stop(); }

private:
    std::shared_ptr<SocketExchange> exchange_;
};

} // namespace

std::unique_ptr<HttpCall> sendOverSocket(const HttpRequest& request, HttpHandlers handlers,
                                         std::chrono::milliseconds silenceLimit) {
    auto exchange = std::make_shared<SocketExchange>();
    exchange->handlers = std::move(handlers);
    const QUrl url(QString::fromStdString(request.url));
    const bool tls = url.scheme() == QLatin1String("https");
    QTcpSocket* socket = tls ? new QSslSocket : new QTcpSocket;
    exchange->socket = socket;
    exchange->silence = new QTimer(socket);
    exchange->silence->setSingleShot(true);
    exchange->silence->setInterval(silenceLimit);

    const auto bytes = requestBytes(url, request);
    if (!url.isValid() || url.host().isEmpty() || !(tls || url.scheme() == QLatin1String("http")) || !bytes) {
        // Like every other failure, after send() has returned.
        QTimer::singleShot(0, socket, [exchange] { exchange->failNow(QStringLiteral("The request cannot be sent")); });
        return std::make_unique<SocketHttpCall>(exchange);
    }

    // Each slot holds the exchange, so a handler may drop its call while it runs.
    const auto sendRequest = [exchange, request = *bytes] {
        if (exchange->live && exchange->socket) exchange->socket->write(request);
    };
    if (auto* secure = qobject_cast<QSslSocket*>(socket))
        QObject::connect(secure, &QSslSocket::encrypted, socket, sendRequest);
    else
        QObject::connect(socket, &QTcpSocket::connected, socket, sendRequest);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [exchange] {
        if (!exchange->live || !exchange->socket) return;
        exchange->silence->start();
        exchange->deliver(exchange->reader.feed(exchange->socket->readAll().toStdString()));
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [exchange](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) return exchange->closed();
        if (exchange->socket) exchange->failNow(exchange->socket->errorString());
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [exchange] { exchange->closed(); });
    QObject::connect(exchange->silence, &QTimer::timeout, socket,
                     [exchange] { exchange->failNow(QStringLiteral("Connection timed out")); });

    const auto port = static_cast<quint16>(url.port(tls ? 443 : 80));
    if (auto* secure = qobject_cast<QSslSocket*>(socket))
        secure->connectToHostEncrypted(url.host(), port);
    else
        socket->connectToHost(url.host(), port);
    exchange->silence->start();
    return std::make_unique<SocketHttpCall>(exchange);
}

} // namespace wrenfold
