#include "shell/app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace wrenfold {

namespace {

constexpr int kHandOverTimeoutMs = 2000;
const QByteArray kToggle = "toggle\n";

} // namespace

SingleInstance::SingleInstance(QString socketPath) : path_(std::move(socketPath)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (auto* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // The launch's arguments and folder are ignored: any message means "toggle".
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

bool SingleInstance::handOver() {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kHandOverTimeoutMs)) return false;
    socket.write(kToggle);
    if (!socket.waitForBytesWritten(kHandOverTimeoutMs)) return false;
    // Wait until the running one has read it, so that the hand-over is done when we exit.
    if (socket.state() == QLocalSocket::ConnectedState) socket.waitForDisconnected(kHandOverTimeoutMs);
    return true;
}

SingleInstance::Role SingleInstance::claim() {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Two launches at the same moment must not both become primary.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    if (!lock.tryLock(kHandOverTimeoutMs)) {
        error_ = QStringLiteral("another launch holds the instance lock");
        return Role::Failed;
    }
    if (handOver()) return Role::HandedOver;
    QLocalServer::removeServer(path_);   // a socket left by a crashed instance
    if (!server_.listen(path_)) {
        error_ = server_.errorString();
        return Role::Failed;
    }
    return Role::Primary;
}

} // namespace wrenfold
