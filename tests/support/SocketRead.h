#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfold::test {

// Reads from a raw socket until `marker` has arrived, waiting at most `seconds` for each piece;
// answers what arrived, or nothing when the peer closed or went quiet first.
inline std::optional<std::string> receiveUntil(int fd, std::string_view marker, long seconds = 10) {
    timeval timeout{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string received;
    char buffer[4096];
    while (received.find(marker) == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return std::nullopt;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

} // namespace wrenfold::test
