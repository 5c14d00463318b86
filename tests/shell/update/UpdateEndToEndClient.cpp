// The program's update path on its own, for the end-to-end test: the bundle rename that the
// program runs first at start-up, then the checker over the in-process bridge, the shell's updater
// commands with the updater settings built with the test key, and the real network client. It
// checks by hand, installs what it finds unless told to only check, and prints every state it
// passes through.
//
// usage: update_end_to_end_client ENDPOINT EXECUTABLE CA_FILE [--check-only]
// Without arguments it stops after the start-up step: it writes "started {its own path}" to the
// file named by WRENFOLD_UPDATE_MARKER and prints the same.

#include "runtime/QtHttp.h"
#include "runtime/QtScheduler.h"
#include "shell/bridge/CommandRegistry.h"
#include "shell/bridge/EventHub.h"
#include "shell/bridge/InProcessShellBridge.h"
#include "shell/bridge/UrlOpener.h"
#include "shell/update/BundleRename.h"
#include "shell/update/UpdaterCommands.h"
#include "shell/update/UpdaterSettings.h"
#include "ui/update/UpdateChecker.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (wrenfold::update::renameRunningBundle()) {
        return 0;
    }
    if (argc == 1) {
        const std::string started = "started " + wrenfold::update::runningExecutable().string();
        if (const char* marker = std::getenv("WRENFOLD_UPDATE_MARKER")) std::ofstream(marker) << started << '\n';
        std::printf("%s\n", started.c_str());
        return 0;
    }
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ENDPOINT EXECUTABLE CA_FILE [--check-only]\n", argv[0]);
        return 2;
    }
    const std::string executable = argv[2];
    const bool checkOnly = argc > 4 && std::string(argv[4]) == "--check-only";

    // The test's own certificate authority stands in for the system's.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(QString::fromLocal8Bit(argv[3])));
    QSslConfiguration::setDefaultConfiguration(tls);

    wrenfold::QtHttp http;
    wrenfold::QtScheduler scheduler;
    wrenfold::CommandRegistry registry;
    wrenfold::EventHub events;
    wrenfold::UrlOpener opener;
    // The service on loopback and the version the test's releases are published for.
    wrenfold::update::Updater::Settings settings = wrenfold::buildUpdaterSettings(executable);
    settings.endpoint = argv[1];
    settings.target = {"1.0.0", "linux", "x86_64", "app"};
    wrenfold::UpdaterCommands commands(http, settings, events, [] { QCoreApplication::quit(); });
    commands.setExecutable(executable);
    if (!commands.registerInto(registry)) return 2;
    wrenfold::InProcessShellBridge bridge(registry, events, opener);
    wrenfold::UpdateChecker checker(scheduler, bridge);

    int status = 0;
    wrenfold::Subscription printing = checker.onChange([&](const wrenfold::UpdateState& state) {
        std::printf("%s version=%s mandatory=%d progress=%.3f message=%s\n", wrenfold::statusName(state.status),
                    state.version.c_str(), state.mandatory ? 1 : 0, state.progress, state.message.c_str());
        std::fflush(stdout);
        using Status = wrenfold::UpdateState::Status;
        if (state.status == Status::Available) {
            if (checkOnly) {
                QCoreApplication::quit();
            } else {
                checker.installUpdate();
            }
        } else if (state.status == Status::Error || state.status == Status::Current) {
            status = state.status == Status::Error ? 1 : 0;
            QCoreApplication::quit();
        }
    });
    checker.checkForUpdate(true);
    const int ran = QCoreApplication::exec();
    return ran != 0 ? ran : status;
}
