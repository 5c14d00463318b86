#pragma once

#include <QString>

#include <optional>

namespace wrenfold {

// One process per data folder: an advisory lock on a file in it, held for the life of the
// process (the system lets go when it ends, however it ends). The single-instance socket
// cannot guard the folder alone, since it lives in the runtime folder, which differs between
// two logins of one user or under a sandboxed launcher; two instances would overwrite each
// other's unsent changes. The holder notes its process id and its instance socket in the file,
// so a later launch can reach it.
class DataFolderLock {
public:
    enum class Outcome { Taken, Held, Failed };

    explicit DataFolderLock(QString folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the lock and notes `socketPath`, or reports who holds it.
    Outcome take(const QString& socketPath);

    // After Held: the holder's process id (0 when unknown) and instance socket (may be empty).
    [[nodiscard]] qint64 holderPid() const { return holderPid_; }
    [[nodiscard]] const QString& holderSocket() const { return holderSocket_; }
    // After Failed: why.
    [[nodiscard]] const QString& errorString() const { return error_; }

    [[nodiscard]] const QString& folder() const { return folder_; }
    [[nodiscard]] QString lockPath() const;

private:
    void readHolder();

    QString folder_;
    int fd_ = -1;
    qint64 holderPid_ = 0;
    QString holderSocket_;
    QString error_;
};

// The start-up step: takes the lock for this process, whose instance socket is `socketPath`.
// When another instance holds it, that one is handed this launch's `message`; for `lookMs` the
// launch keeps trying (the holder's note is written just after its lock, and an instance may
// be ending). None means go on, else the exit code to end with (a line on standard error says
// why).
[[nodiscard]] std::optional<int> claimDataFolder(DataFolderLock& lock, const QString& socketPath,
                                                 const QByteArray& message, int lookMs = 3000);

} // namespace wrenfold
