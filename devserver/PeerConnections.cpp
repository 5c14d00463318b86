// The HTTP library (Debian's cpp-httplib 0.11, a compiled shared library) hands every accepted
// connection to a pool thread, which serves it with the virtual `process_and_close_socket` of
// Server or SSLServer. Both are exported and the library's vtables reach them through the
// dynamic linker, so the ones defined here take their place: each counts the connection
// against its peer for as long as it lasts, and refuses it past the limit before a byte is read.
// HostileClientTest checks that the limit holds.
#include "devserver/PeerConnections.h"

#include "devserver/HeaderDeadline.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wrenfold::devserver {

namespace {

std::atomic<std::size_t> perPeer{512};
std::mutex mutex;
std::unordered_map<std::string, std::size_t> open; // by peer address, under `mutex`

std::string peerAddress(int sock) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes = address.ss_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&address)->sin_addr);
    return ::inet_ntop(address.ss_family, bytes, text, sizeof text) ? std::string(text) : std::string();
}

// One connection counted against its peer while it lasts.
class PeerSlot {
public:
    explicit PeerSlot(int sock) : peer_(peerAddress(sock)) {
        const std::lock_guard lock(mutex);
        std::size_t& count = open[peer_];
        taken_ = count < perPeer.load();
        count += taken_ ? 1 : 0;
        if (count == 0) open.erase(peer_);
    }
    ~PeerSlot() {
        if (!taken_) return;
        const std::lock_guard lock(mutex);
        const auto it = open.find(peer_);
        if (--it->second == 0) open.erase(it);
    }
    PeerSlot(const PeerSlot&) = delete;
    PeerSlot& operator=(const PeerSlot&) = delete;

    [[nodiscard]] bool taken() const { return taken_; }

private:
    std::string peer_;
    bool taken_ = false;
};

void refuse(int sock, bool plain) {
    if (plain) {
        static constexpr std::string_view kBusy = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\n"
                                                  "Connection: close\r\nContent-Length: 0\r\n\r\n";
        (void)::send(sock, kBusy.data(), kBusy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(sock, SHUT_WR);
    }
    ::close(sock);
}

using Process = bool (*)(httplib::Server*, socket_t);

Process libraryProcess(const char* name) {
    void* found = ::dlsym(RTLD_NEXT, name);
    if (!found) {
        std::cerr << "wrenfold-devserver: the HTTP library's " << name << " was not found\n";
        std::abort();
    }
    // dlsym hands back a function as void*; going through an integer keeps ISO C++ happy.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<Process>(reinterpret_cast<std::uintptr_t>(found));
}

bool serveWithinLimit(httplib::Server* server, socket_t sock, bool plain, Process process) {
    const PeerSlot slot(sock);
    if (!slot.taken()) {
        refuse(sock, plain);
        return false;
    }
    beginConnection();
    return process(server, sock);
}

} // namespace

void setConnectionsPerPeer(std::size_t most) { perPeer.store(most); }

std::size_t connectionsFrom(const char* address) {
    const std::lock_guard lock(mutex);
    const auto it = open.find(address);
    return it == open.end() ? 0 : it->second;
}

} // namespace wrenfold::devserver

namespace httplib {

bool Server::process_and_close_socket(socket_t sock) {
    static const auto process = wrenfold::devserver::libraryProcess("_ZN7httplib6Server24process_and_close_socketEi");
    return wrenfold::devserver::serveWithinLimit(this, sock, true, process);
}

bool SSLServer::process_and_close_socket(socket_t sock) {
    static const auto process =
        wrenfold::devserver::libraryProcess("_ZN7httplib9SSLServer24process_and_close_socketEi");
    return wrenfold::devserver::serveWithinLimit(this, sock, false, process);
}

} // namespace httplib
