#include "devserver/FaultInjector.h"
#include "devserver/HttpAnswers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

namespace wrenfold::devserver {

void FaultInjector::add(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultInjector::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    skipHello_ = false;
    clockOffsetMs_.store(0);
}

std::int64_t FaultInjector::serviceNowMs() const { return nowMs() + clockOffsetMs_.load(); }

std::optional<Fault> FaultInjector::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->path == path && (it->method.empty() || it->method == method)) {
            Fault taken = *it;
            if (--it->remaining <= 0) {
                faults_.erase(it);
            }
            return taken;
        }
    }
    return std::nullopt;
}

void FaultInjector::setSkipHello(bool skip) {
    std::lock_guard lock(mutex_);
    skipHello_ = skip;
}

bool FaultInjector::skipHello() {
    std::lock_guard lock(mutex_);
    return skipHello_;
}

namespace {

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, &address, sizeof in);
        return ntohs(in.sin_port);
    }
    if (address.ss_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, &address, sizeof in6);
        return ntohs(in6.sin6_port);
    }
    return -1;
}

} // namespace

void dropConnection(int localPort, const std::string& remoteAddr, int remotePort) {
    (void)remoteAddr; // loopback only: the two ports identify the connection
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) {
        return;
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc's readdir is safe on a stream no other thread reads
    while (const dirent* item = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(item->d_name, &end, 10);
        if (end == item->d_name || *end != '\0' || fd == dirfd(dir)) {
            continue;
        }
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        const int socket = static_cast<int>(fd);
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
            continue;
        }
        if (portOf(local) == localPort && portOf(peer) == remotePort) {
            shutdown(socket, SHUT_RDWR);
        }
    }
    closedir(dir);
}

} // namespace wrenfold::devserver
