#pragma once

#include "shell/signin/SessionKeychain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <optional>

namespace wrenfold::testing {

// Runs one keychain operation and processes events until it has answered (bounded).
template <typename Start> std::optional<KeychainResult> await(Start start, int limitMs = 15000) {
    std::optional<KeychainResult> answer;
    start([&answer](KeychainResult r) { answer = std::move(r); });
    QElapsedTimer clock;
    clock.start();
    while (!answer && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return answer;
}

// Standard output of a command-line client, trimmed.
inline QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels); // secret-tool prints attributes on stderr
    process.start(program, arguments);
    process.closeWriteChannel();
    process.waitForFinished(15000);
    if (exitCode) *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace wrenfold::testing
