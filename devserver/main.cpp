/*
 * Runs the development server from the command line: it reads the options, starts the server,
 * prints where it listens, and stops it on SIGINT or SIGTERM, with exit code 2 for bad options and
 * 1 for a failed start.
 */
#include "devserver/DevServer.h"
#include "devserver/DevServerOptions.h"

#include <csignal>
#include <iostream>
#include <pthread.h>

int main(int argc, char** argv) {
    using namespace wrenfold::devserver;
    const ParsedOptions parsed = parseDevServerOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok) {
        std::cerr << "wrenfold-devserver: " << parsed.error << "\n" << devServerUsage();
        return 2;
    }
    if (parsed.help) {
        std::cout << devServerUsage();
        return 0;
    }
    // Signals are taken by sigwait below, never by a request thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A new thread inherits this mask, so it must be set before server.start(). Left unblocked,
    // either signal would by default end the process without server.stop().
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    DevServer server(parsed.options);
    const StartResult started = server.start();
    if (!started.ok) {
        std::cerr << "wrenfold-devserver: " << started.error << "\n";
        return 1;
    }
    const char* scheme = parsed.options.tlsCert.empty() ? "http" : "https";
    // The port stands alone on the first line, apart from the sentence for people, and endl
    // flushes both at once even into a pipe.
    std::cout << started.port << "\n"
              << "wrenfold-devserver listening on " << scheme << "://127.0.0.1:" << started.port
              << (parsed.options.seed.empty() ? "" : " with the " + parsed.options.seed + " seed")
              << (parsed.options.devAdmin ? ", dev-admin on" : "") << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
