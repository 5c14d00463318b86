#pragma once

// Change streams held open on bare sockets, so that thousands of them cost the client side next
// to no memory and the process's growth is the service's own.
#include "tests/support/SocketRead.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace wrenfold::devserver::bench {

// The process's resident memory in KiB, or -1 when /proc does not tell.
inline long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

class OpenStreams {
public:
    OpenStreams() = default;
    ~OpenStreams() { closeAll(); }
    OpenStreams(const OpenStreams&) = delete;
    OpenStreams& operator=(const OpenStreams&) = delete;

    // Opens one stream per token given, `batch` at a time: a batch's requests all go out before
    // their hellos are read, as clients that reconnect together would send them. Answers how many
    // were answered 200 with a hello.
    std::size_t open(int port, const std::vector<std::string>& tokens, std::size_t batch) {
        std::size_t greeted = 0;
        for (std::size_t first = 0; first < tokens.size(); first += batch) {
            std::vector<int> sent;
            for (std::size_t i = first; i < std::min(tokens.size(), first + batch); ++i) {
                const int fd = connectTo(port);
                if (fd < 0) {
                    continue;
                }
                fds_.push_back(fd);
                const std::string request = "GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                            "Accept: text/event-stream\r\nAuthorization: Bearer " +
                                            tokens[i] + "\r\n\r\n";
                if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
                    sent.push_back(fd);
                }
            }
            for (const int fd : sent) {
                greeted += greetedOn(fd) ? 1 : 0;
            }
        }
        return greeted;
    }

    void closeAll() {
        for (const int fd : fds_) {
            ::close(fd);
        }
        fds_.clear();
    }

private:
    static int connectTo(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            return -1;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Reads the answer's head and first event; the hello is the first thing a stream sends.
    static bool greetedOn(int fd) {
        const auto received = wrenfold::test::receiveUntil(fd, "\"hello\"");
        return received && received->rfind("HTTP/1.1 200", 0) == 0;
    }

    std::vector<int> fds_;
};

} // namespace wrenfold::devserver::bench
