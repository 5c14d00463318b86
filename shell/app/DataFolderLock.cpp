#include "shell/app/DataFolderLock.h"

#include "shell/AppConfig.h"
#include "shell/app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace wrenfold {

namespace {

constexpr auto kLockName = "instance.lock";
constexpr int kStepMs = 100;
constexpr int kHandOverMs = 3000;

QString systemError() { return QString::fromStdString(std::system_category().message(errno)); }

} // namespace

DataFolderLock::DataFolderLock(QString folder) : folder_(std::move(folder)) {}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

QString DataFolderLock::lockPath() const { return QDir(folder_).filePath(QLatin1String(kLockName)); }

DataFolderLock::Outcome DataFolderLock::take(const QString& socketPath) {
    if (fd_ < 0) {
        if (!QDir().mkpath(folder_)) {
            error_ = QStringLiteral("cannot create %1").arg(folder_);
            return Outcome::Failed;
        }
        // Close-on-exec: a program started from here (the restart after an update) must not
        // keep the lock from the next instance.
        fd_ = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            error_ = QStringLiteral("cannot open %1: %2").arg(lockPath(), systemError());
            return Outcome::Failed;
        }
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            error_ = QStringLiteral("cannot lock %1: %2").arg(lockPath(), systemError());
            return Outcome::Failed;
        }
        readHolder();
        return Outcome::Held;
    }
    const std::string note = std::to_string(::getpid()) + "\n" + QFile::encodeName(socketPath).toStdString() + "\n";
    // The note only helps a later launch find this one; the lock holds without it.
    if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, note.data(), note.size(), 0);
    return Outcome::Taken;
}

void DataFolderLock::readHolder() {
    holderPid_ = 0;
    holderSocket_.clear();
    char buffer[4096];
    const auto read = ::pread(fd_, buffer, sizeof buffer - 1, 0);
    if (read <= 0) return;
    const QByteArray text(buffer, static_cast<int>(read));
    const auto lines = text.split('\n');
    // A note being written may be cut short: only whole lines count.
    if (lines.size() < 3) return;
    holderPid_ = lines[0].toLongLong();
    holderSocket_ = QFile::decodeName(lines[1]);
}

std::optional<int> claimDataFolder(DataFolderLock& lock, const QString& socketPath, const QByteArray& message,
                                   int lookMs) {
    if (lock.folder().isEmpty()) return std::nullopt; // no folder: nothing is stored to guard
    for (int waited = 0;; waited += kStepMs) {
        switch (lock.take(socketPath)) {
        case DataFolderLock::Outcome::Taken:
            return std::nullopt;
        case DataFolderLock::Outcome::Failed:
            std::fprintf(stderr, "error while running %s: %s\n", config::kProductName, qPrintable(lock.errorString()));
            return 1;
        case DataFolderLock::Outcome::Held:
            break;
        }
        // The holder runs from another runtime folder; its socket may still be reachable.
        const QString& other = lock.holderSocket();
        if (!other.isEmpty() && other != socketPath && SingleInstance::sendTo(other, message, kHandOverMs)) return 0;
        if (waited >= lookMs) break;
        QThread::msleep(kStepMs);
    }
    std::fprintf(stderr,
                 "error while running %s: another instance (process %lld) is using %s; quit it before starting "
                 "this one\n",
                 config::kProductName, static_cast<long long>(lock.holderPid()),
                 qPrintable(QDir::toNativeSeparators(QFileInfo(lock.lockPath()).absolutePath())));
    return 1;
}

} // namespace wrenfold
