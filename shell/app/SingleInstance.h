#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace wrenfold {

// One running shell per user, over a local socket in the user's runtime folder. A later
// launch hands over to the running one (which is told through `activated`) and ends; it waits
// for the running one as long as that takes, and becomes the instance when there is none.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role { Primary, HandedOver, Failed };

    // `socketPath`: an absolute path private to the user.
    explicit SingleInstance(QString socketPath);

    // Becomes the primary instance, or hands over to the running one. Failed only when the
    // socket cannot be opened at all.
    Role claim();
    [[nodiscard]] QString errorString() const { return error_; }

    // Asks the instance listening at `socketPath` to toggle its popover; true once it answered
    // within `timeoutMs` (per step).
    [[nodiscard]] static bool toggle(const QString& socketPath, int timeoutMs);
    [[nodiscard]] const QString& socketPath() const { return path_; }

    // The default socket path for an application id.
    [[nodiscard]] static QString defaultSocketPath(const QString& appId);

Q_SIGNALS:
    void activated();

private:
    enum class HandOver { Answered, NoInstance };
    HandOver handOver();

    QString path_;
    QLocalServer server_;
    QString error_;
};

} // namespace wrenfold
