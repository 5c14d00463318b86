#include "shell/app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace wrenfold {

namespace {

// How long one wait of the hand-over lasts before it looks again; it never gives up.
constexpr int kStepMs = 500;
const QByteArray kToggle = "toggle\n";

} // namespace

SingleInstance::SingleInstance(QString socketPath) : path_(std::move(socketPath)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (auto* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // The launch's arguments and folder are ignored: any message means "toggle". Closing
            // the connection is the answer the other launch waits for.
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                socket->readAll();
                socket->disconnectFromServer();
                Q_EMIT activated();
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
SingleInstance::HandOver SingleInstance::handOver() {
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(path_);
        if (!socket.waitForConnected(kStepMs)) {
            // A full queue of connections answers nothing yet: try again. Anything else (no
            // socket, nobody listening, no access) means there is no instance to reach.
            if (socket.error() == QLocalSocket::SocketTimeoutError) continue;
            return HandOver::NoInstance;
        }
        socket.write(kToggle);
        while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState)
            socket.waitForBytesWritten(kStepMs);
        // The running one closes the connection once it has read the message; a connection
        // that ends because the running one went away counts the same, and the next launch
        // then starts as the instance.
        while (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kStepMs);
        return HandOver::Answered;
    }
}

bool SingleInstance::toggle(const QString& socketPath, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kToggle);
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(timeoutMs)) return false;
    // Closing the connection is the answer.
    return socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(timeoutMs);
}

SingleInstance::Role SingleInstance::claim() {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QLockFile lock(path_ + QStringLiteral(".lock"));
    for (;;) {
        if (handOver() == HandOver::Answered) return Role::HandedOver;
        // No instance: one launch at a time may become it; the others hand over to the winner.
        if (!lock.tryLock(kStepMs)) continue;
        if (handOver() == HandOver::Answered) return Role::HandedOver;
        QLocalServer::removeServer(path_); // a socket left by a crashed instance
        if (!server_.listen(path_)) {
            error_ = server_.errorString();
            return Role::Failed;
        }
        return Role::Primary;
    }
}

} // namespace wrenfold
