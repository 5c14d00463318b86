// The installed program as far as updates go, for the privileged install test: the program's own
// install mode (built with the test key), else it says which version it is.
#include "shell/update/InstallMode.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (const auto installed = wrenfold::update::runInstallModeIfAsked(argc, argv)) {
        return *installed;
    }
    std::puts("version 1.0.0");
    return 0;
}
