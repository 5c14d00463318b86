#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace wrenfold::test {

// A program run as a child with a pipe on its standard output; killed if still running when
// dropped.
class RunningProgram {
public:
    // `args` starts with the program's path.
    explicit RunningProgram(std::vector<std::string> args);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    // The next line of standard output without its end, waiting at most `limit`; empty when none
    // came in time or the program closed its output.
    std::string nextLine(std::chrono::milliseconds limit);
    // Sends the signal and answers the exit status, -1 when a signal ended it.
    int stop(int signal);
    int waitExit();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

} // namespace wrenfold::test
