#include "shell/app/ShellApp.h"
#include "shell/signin/SignInCommands.h"

#include <QCoreApplication>

#include <memory>

int main(int argc, char** argv) {
    std::unique_ptr<wrenfold::SignInCommands> signIn;
    // The screens plug into the popover here (ShellApp::popover().setContentLoader, bridge()).
    return wrenfold::runShell(argc, argv, [&signIn](wrenfold::ShellApp& app) {
        wrenfold::ShellContext context = app.context();
        signIn = std::make_unique<wrenfold::SignInCommands>(context.events,
                                                            [&popover = context.popover] { popover.show(); });
        (void)signIn->registerInto(context.commands);
        // Receivers still listening stop while the event hub they report to is alive.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&signIn] { signIn.reset(); });
    });
}
