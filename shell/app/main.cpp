#include "runtime/QtRuntime.h"
#include "shell/app/CommandLine.h"
#include "shell/app/ShellApp.h"
#include "shell/signin/SignInCommands.h"
#include "shell/update/BundleRename.h"
#include "shell/update/UpdaterCommands.h"
#include "shell/update/UpdaterSettings.h"
#include "ui/app/DesktopUi.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    // Before any display is opened: --help and --version work in a terminal without one.
    const auto commandLine = wrenfold::parseCommandLine(argc, argv);
    if (const auto exitCode = wrenfold::answerCommandLine(commandLine, std::cout, std::cerr)) return *exitCode;
    // Before anything else exists: a bundle under its old name moves to the current one and the
    // program starts again from there.
    if (wrenfold::update::renameRunningBundle()) {
        return 0;
    }
    const auto executable = wrenfold::update::runningExecutable();
    std::unique_ptr<wrenfold::SignInCommands> signIn;
    std::unique_ptr<wrenfold::UpdaterCommands> updater;
    std::unique_ptr<wrenfold::QtRuntime> runtime;
    std::unique_ptr<wrenfold::ui::DesktopUi> ui;
    return wrenfold::runShell(argc, argv, commandLine.action, [&](wrenfold::ShellApp& app) {
        wrenfold::ShellContext context = app.context();
        signIn = std::make_unique<wrenfold::SignInCommands>(context.events,
                                                            [&popover = context.popover] { popover.show(); });
        (void)signIn->registerInto(context.commands);

        // The UI layer: the session gate starts now, the screens' scene on the first show.
        auto opened =
            wrenfold::QtRuntime::create(app.bridge(), {wrenfold::ShellApp::defaultStoragePath().toStdString()});
        if (opened.runtime) {
            runtime = std::move(opened.runtime);
            updater = std::make_unique<wrenfold::UpdaterCommands>(runtime->runtime().http,
                                                                  wrenfold::buildUpdaterSettings(executable.string()),
                                                                  context.events, [] { QCoreApplication::quit(); });
            updater->setExecutable(executable.string());
            (void)updater->registerInto(context.commands);
            // The store resyncs when the popover shows and the views tick when it gains focus.
            if (QQuickWindow* window = app.popover().window()) runtime->platform().followWindow(*window);
            ui = std::make_unique<wrenfold::ui::DesktopUi>(runtime->runtime(),
                                                           QGuiApplication::styleHints()->mouseDoubleClickInterval());
            app.popover().setContentLoader([&ui](QQuickWindow& window) {
                if (ui) (void)ui->buildScene(window);
            });
            ui->start();
            // The scene is built once start-up has settled, not during it: the tray appears as
            // fast as before, and the first show only draws.
            QTimer::singleShot(std::chrono::seconds(2), &app.popover(),
                               [&popover = app.popover()] { popover.warmUp(); });
        } else {
            // Without its storage the UI layer cannot run; the popover says why.
            std::fprintf(stderr, "Wrenfold Timer: %s\n", opened.error.c_str());
            app.popover().setPlaceholderMessage(QStringLiteral("Wrenfold Timer can't open its local data.\n\n%1")
                                                    .arg(QString::fromStdString(opened.error)));
        }

        // Everything here goes while the shell and its event hub are still alive.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&signIn, &runtime, &ui, &updater] {
            ui.reset();
            updater.reset();
            runtime.reset();
            signIn.reset();
        });
    });
}
