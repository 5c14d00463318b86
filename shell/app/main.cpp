#include "shell/app/ShellApp.h"

int main(int argc, char** argv) {
    // The screens plug into the popover here (ShellApp::popover().setContentLoader, bridge()).
    return wrenfold::runShell(argc, argv, {});
}
