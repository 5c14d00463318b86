#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace wrenfold {

// One running shell per user, over a local socket in the user's runtime folder. A later
// launch hands its message over to the running one (which is told through `received`) and
// ends; it waits for the running one as long as that takes, and becomes the instance when
// there is none.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role { Primary, HandedOver, Failed };

    // `socketPath`: an absolute path private to the user.
    explicit SingleInstance(QString socketPath);

    // Becomes the primary instance, or hands `message` (one line) over to the running one.
    // Failed only when the socket cannot be opened at all.
    Role claim(const QByteArray& message);
    [[nodiscard]] QString errorString() const { return error_; }

    // The default socket path for an application id.
    [[nodiscard]] static QString defaultSocketPath(const QString& appId);

Q_SIGNALS:
    // A later launch's message: its first line, cut at a small size.
    void received(const QByteArray& message);

private:
    enum class HandOver { Answered, NoInstance };
    HandOver handOver(const QByteArray& message);

    QString path_;
    QLocalServer server_;
    QString error_;
};

} // namespace wrenfold
