#include "shell/app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>

namespace wrenfold {

namespace {

// How long one wait of the hand-over lasts before it looks again; it never gives up.
constexpr int kStepMs = 500;
// Messages are a word or two; a longer one is cut there.
constexpr qsizetype kMaxMessage = 256;

} // namespace

SingleInstance::SingleInstance(QString socketPath) : path_(std::move(socketPath)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (auto* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A message ends at its line break (or the size limit, or when the other launch goes
            // away); closing the connection is the answer the other launch waits for.
            struct Message {
                QByteArray text;
                bool answered = false;
            };
            auto message = std::make_shared<Message>();
            const auto answer = [this, socket, message] {
                if (message->answered) return;
                message->answered = true;
                const auto end = message->text.indexOf('\n');
                const QByteArray line = end < 0 ? message->text : message->text.left(end);
                socket->disconnectFromServer();
                Q_EMIT received(line);
            };
            connect(socket, &QLocalSocket::readyRead, this, [socket, message, answer] {
                message->text.append(socket->read(kMaxMessage - message->text.size()));
                if (message->text.contains('\n') || message->text.size() >= kMaxMessage) answer();
            });
            connect(socket, &QLocalSocket::disconnected, this, [message, answer] {
                if (!message->text.isEmpty()) answer();
            });
        }
    });
}

QString SingleInstance::defaultSocketPath(const QString& appId) {
    auto dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return QDir(dir).filePath(appId + QStringLiteral(".instance"));
}

// Waits as long as the running one takes (it may be busy starting up or stopped by a debugger):
// giving up would leave the user with an error or a second tray icon.
SingleInstance::HandOver SingleInstance::handOver(const QByteArray& message) {
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(path_);
        if (!socket.waitForConnected(kStepMs)) {
            // A full queue of connections answers nothing yet: try again. Anything else (no
            // socket, nobody listening, no access) means there is no instance to reach.
            if (socket.error() == QLocalSocket::SocketTimeoutError) continue;
            return HandOver::NoInstance;
        }
        socket.write(message);
        while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState)
            socket.waitForBytesWritten(kStepMs);
        // The running one closes the connection once it has read the message; a connection
        // that ends because the running one went away counts the same, and the next launch
        // then starts as the instance.
        while (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kStepMs);
        return HandOver::Answered;
    }
}

SingleInstance::Role SingleInstance::claim(const QByteArray& message) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QLockFile lock(path_ + QStringLiteral(".lock"));
    for (;;) {
        if (handOver(message) == HandOver::Answered) return Role::HandedOver;
        // No instance: one launch at a time may become it; the others hand over to the winner.
        if (!lock.tryLock(kStepMs)) continue;
        if (handOver(message) == HandOver::Answered) return Role::HandedOver;
        QLocalServer::removeServer(path_); // a socket left by a crashed instance
        if (!server_.listen(path_)) {
            error_ = server_.errorString();
            return Role::Failed;
        }
        return Role::Primary;
    }
}

} // namespace wrenfold
