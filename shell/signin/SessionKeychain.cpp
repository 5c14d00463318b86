#include "shell/signin/SessionKeychain.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace wrenfold {

namespace {

const std::string kTimedOut = "The keychain did not answer. Check that your keyring service is running and try again.";
const std::string kNoKeychain =
    "No keychain is available to keep your session. Install and unlock a Secret Service keyring "
    "(such as GNOME Keyring or KWallet), then try again.";
const std::string kLocked = "Your keychain is locked. Unlock it and try again.";
const std::string kFailed = "The keychain couldn't keep your session. Check your keyring and try again.";

// Whether a Secret Service runs or can be started on the session bus. Asks the bus daemon
// itself, which answers even when a keyring daemon hangs.
bool secretServiceReachable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon) return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (daemon->isServiceRegistered(name).value()) return true;
    return daemon->activatableServiceNames().value().contains(name);
}

std::string describe(const QKeychain::Job& job) {
    const auto error = job.error();
    const bool unknown = error != QKeychain::NoBackendAvailable && error != QKeychain::NotImplemented &&
                         error != QKeychain::AccessDeniedByUser && error != QKeychain::AccessDenied;
    // Asked only when the error itself does not say: the bus round trip costs a moment.
    return keychainFailureText(error, !unknown || secretServiceReachable());
}

// One keychain operation: answers once, from the job, the lock check or the watchdog.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    explicit Operation(SessionKeychain::Done done) : done_(std::move(done)) {}

    // Starts the watchdog and keeps the operation alive until it has answered, or until
    // `context` goes away first (then nobody is left to answer).
    static std::shared_ptr<Operation> start(SessionKeychain::Done done, std::chrono::milliseconds watchdog,
                                            QObject* context) {
        auto operation = std::make_shared<Operation>(std::move(done));
        operation->self_ = operation;
        auto* timer = new QTimer(context);
        timer->setSingleShot(true);
        operation->timer_ = timer;
        std::weak_ptr<Operation> weak = operation;
        QObject::connect(timer, &QTimer::timeout, timer, [weak] {
            if (auto op = weak.lock()) op->finish(KeychainResult::failure(kTimedOut));
        });
        QObject::connect(timer, &QObject::destroyed, [weak] {
            if (auto op = weak.lock()) op->self_.reset();
        });
        timer->start(watchdog);
        return operation;
    }

    void finish(KeychainResult result) {
        if (!done_) return;
        auto done = std::exchange(done_, nullptr);
        auto keepAlive = std::exchange(self_, nullptr);
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
        }
        done(std::move(result));
    }

private:
    SessionKeychain::Done done_;
    QPointer<QTimer> timer_;
    std::shared_ptr<Operation> self_;
};

// Whether the Secret Service's default collection is locked. A locked collection answers a
// read as if the item were missing and a delete as if it had worked, so both must ask.
void whenLockStateKnown(QObject* context, std::function<void(bool locked)> then) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // Without a session bus a pending call never reports back: there is no lock to ask about.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return then(false);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [then = std::move(then)](QDBusPendingCallWatcher* w) {
                         QDBusPendingReply<QDBusVariant> reply = *w;
                         w->deleteLater();
                         // No Secret Service (KWallet alone, say) means no such lock to report.
                         then(!reply.isError() && reply.value().variant().toBool());
                     });
}

template <typename Job> Job* newJob(const SessionKeychain::Options& options) {
    auto* job = new Job(options.service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(options.account);
    return job;
}

} // namespace

std::string keychainFailureText(int error, bool secretServiceReachable) {
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return kNoKeychain;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return "The keychain refused access to your session.";
    default:
        if (!secretServiceReachable) return kNoKeychain;
        // The library's own text (D-Bus error names, messages of any length) means nothing to
        // the user and may push the sign-in form out of the popover.
        return kFailed;
    }
}

SessionKeychain::SessionKeychain(QObject* parent) : SessionKeychain(Options{}, parent) {}

SessionKeychain::SessionKeychain(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

void SessionKeychain::read(Done done) {
    auto operation = Operation::start(std::move(done), options_.watchdog, this);
    auto* job = newJob<QKeychain::ReadPasswordJob>(options_);
    std::weak_ptr<Operation> weak = operation;
    connect(job, &QKeychain::Job::finished, this, [this, weak, job] {
        auto op = weak.lock();
        if (!op) return;
        if (job->error() == QKeychain::NoError) {
            op->finish(KeychainResult::success(job->textData().toStdString()));
        } else if (job->error() == QKeychain::EntryNotFound) {
            whenLockStateKnown(this, [weak](bool locked) {
                if (auto o = weak.lock())
                    o->finish(locked ? KeychainResult::failure(kLocked) : KeychainResult::success());
            });
        } else {
            op->finish(KeychainResult::failure(describe(*job)));
        }
    }); // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the job deletes itself once finished
    job->start();
}

void SessionKeychain::write(const std::string& token, Done done) {
    const std::uint64_t issued = ++changesIssued_;
    auto operation = Operation::start(std::move(done), options_.watchdog, this);
    auto* job = newJob<QKeychain::WritePasswordJob>(options_);
    job->setTextData(QString::fromStdString(token));
    std::weak_ptr<Operation> weak = operation;
    connect(job, &QKeychain::Job::finished, this, [this, weak, job, issued] {
        const bool written = job->error() == QKeychain::NoError;
        auto op = weak.lock();
        if (!op) {
            // The watchdog has told the caller that this write failed, so it must not stand. A
            // write or delete asked for since runs after it and decides what stays.
            if (written && issued == changesIssued_) removeAbandonedWrite();
            return;
        }
        if (written) return op->finish(KeychainResult::success());
        // A locked collection refuses the write; say so as plainly as for a read or a delete.
        whenLockStateKnown(this, [weak, error = describe(*job)](bool locked) {
            if (auto o = weak.lock()) o->finish(KeychainResult::failure(locked ? kLocked : error));
        });
    }); // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the job deletes itself once finished
    job->start();
}

void SessionKeychain::removeAbandonedWrite() {
    ++changesIssued_;
    auto* job = newJob<QKeychain::DeletePasswordJob>(options_);
    job->start(); // nobody waits for it; a failure leaves what a later sign-out would remove
}

void SessionKeychain::remove(Done done) {
    ++changesIssued_;
    auto operation = Operation::start(std::move(done), options_.watchdog, this);
    auto* job = newJob<QKeychain::DeletePasswordJob>(options_);
    std::weak_ptr<Operation> weak = operation;
    connect(job, &QKeychain::Job::finished, this, [this, weak, job] {
        auto op = weak.lock();
        if (!op) return;
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
            op->finish(KeychainResult::failure(describe(*job)));
            return;
        }
        whenLockStateKnown(this, [weak](bool locked) {
            if (auto o = weak.lock()) o->finish(locked ? KeychainResult::failure(kLocked) : KeychainResult::success());
        });
    }); // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the job deletes itself once finished
    job->start();
}

} // namespace wrenfold
