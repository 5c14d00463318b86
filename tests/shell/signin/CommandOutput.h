#pragma once

#include <cstdio>
#include <string>

namespace wrenfold::testing {

// Everything a shell command prints on standard output (curl against the receiver, say).
inline std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[1024];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

} // namespace wrenfold::testing
