/*
 * Starts a child process with its standard output joined to a pipe and hands that output out line
 * by line. nextLine collects what it reads in buffered_, and stop and waitExit reap the child and
 * reset pid_. The destructor therefore kills and reaps only a child that nobody has waited for.
 */
#include "tests/support/RunningProgram.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wrenfold::test {

RunningProgram::RunningProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args) argv.push_back(arg.data());
    // posix_spawn finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end had to be closed first, or reading would not report the end of output
    // when the child exits.
    out_ = fds[0];
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

std::string RunningProgram::nextLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (buffered_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out_, POLLIN, 0};
        // Waits in steps of at most 100 ms, so the limit can be overrun by about one step.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t got = ::read(out_, buffer, sizeof buffer);
        if (got <= 0) break;
        buffered_.append(buffer, static_cast<std::size_t>(got));
    }
    const auto end = buffered_.find('\n');
    if (end == std::string::npos) return {};
    std::string line = buffered_.substr(0, end);
    // What follows the newline stays for the next call: one read of two lines serves two calls.
    buffered_.erase(0, end + 1);
    return line;
}

int RunningProgram::stop(int signal) {
    ::kill(pid_, signal);
    return waitExit();
}

int RunningProgram::waitExit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Keeps the destructor from signalling a process id that the system may have given to another
    // process by then.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace wrenfold::test
