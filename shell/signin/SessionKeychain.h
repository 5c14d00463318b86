#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace wrenfold {

// The outcome of one keychain operation. `token` is set only by a read that found the item.
struct [[nodiscard]] KeychainResult {
    bool ok = true;
    std::optional<std::string> token;
    std::string error; // for the user, when !ok; never contains the token

    static KeychainResult success(std::optional<std::string> found = std::nullopt) {
        return {true, std::move(found), {}};
    }
    static KeychainResult failure(std::string why) { return {false, std::nullopt, std::move(why)}; }
};

// The session token as one generic-password item of the program's own in the user's keychain
// (the Secret Service on Linux). Never falls back to storing it in the clear. Every operation
// answers exactly once, on the thread that owns this object, within the watchdog's limit even
// when the keychain daemon stops answering.
class SessionKeychain : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(KeychainResult)>;

    struct Options {
        QString service = QStringLiteral("Wrenfold Timer");
        QString account = QStringLiteral("session-token");
        std::chrono::milliseconds watchdog{std::chrono::seconds(5)};
    };

    explicit SessionKeychain(QObject* parent = nullptr);
    SessionKeychain(Options options, QObject* parent = nullptr);

    // Answers the token, or no token when no item exists.
    void read(Done done);
    // Replaces any earlier token. A write that the watchdog gave up on and that lands later
    // is removed again, unless another write or delete has been asked for since.
    void write(const std::string& token, Done done);
    // Succeeds also when no item exists; fails when the item survives (a locked keychain).
    void remove(Done done);

private:
    void removeAbandonedWrite();

    Options options_;
    // Writes and deletes asked for so far, by any instance: they all reach the same item, and
    // the keychain runs its jobs in this order. Main thread only.
    static inline std::uint64_t changesIssued_ = 0;
};

// What the user reads when a keychain job fails with `error` (a QKeychain::Error), in the
// program's own words whatever the library said.
[[nodiscard]] std::string keychainFailureText(int error, bool secretServiceReachable);

} // namespace wrenfold
