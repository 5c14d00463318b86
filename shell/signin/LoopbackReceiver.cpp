#include "shell/signin/LoopbackReceiver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace wrenfold {

namespace {

std::string osError(int error) { return std::system_category().message(error); }

// Closes a descriptor it owns, whatever way the scope is left.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return; // a failed write is not reported; nothing depends on it
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// The bytes up to and including the first line feed, or everything when the peer closed first;
// nothing when a receive failed or timed out.
std::optional<std::string> readRequestLine(int fd) {
    std::string received;
    char chunk[8192];
    while (true) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return received;
        const std::size_t before = received.size();
        received.append(chunk, static_cast<std::size_t>(n));
        const std::size_t lineFeed = received.find('\n', before);
        if (lineFeed != std::string::npos) {
            received.resize(lineFeed + 1);
            return received;
        }
    }
}

} // namespace

LoopbackReceivers::LoopbackReceivers(CallbackHandler onCallback)
    : LoopbackReceivers(std::move(onCallback), Options{}) {}

LoopbackReceivers::LoopbackReceivers(CallbackHandler onCallback, Options options)
    : onCallback_(std::move(onCallback)), options_(std::move(options)) {
    if (!options_.clock) options_.clock = [] { return std::chrono::steady_clock::now(); };
}

LoopbackReceivers::~LoopbackReceivers() {
    stopping_ = true;
    std::lock_guard lock(workersMutex_);
    for (auto& worker : workers_) {
        if (worker->thread.joinable()) worker->thread.join();
    }
}

int LoopbackReceivers::running() const {
    std::lock_guard lock(workersMutex_);
    int count = 0;
    for (const auto& worker : workers_) count += worker->finished ? 0 : 1;
    return count;
}

void LoopbackReceivers::reapFinished() {
    std::lock_guard lock(workersMutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

LoopbackStart LoopbackReceivers::start() {
    reapFinished();

    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) return LoopbackStart::failure(osError(errno));

    const int on = 1;
    if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) {
        return LoopbackStart::failure(osError(errno));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        return LoopbackStart::failure(osError(errno));
    }
    if (::listen(listener.get(), 128) < 0) return LoopbackStart::failure(osError(errno));

    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &boundLength) < 0) {
        return LoopbackStart::failure(osError(errno));
    }
    const int flags = ::fcntl(listener.get(), F_GETFL);
    if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
        return LoopbackStart::failure(osError(errno));
    }
    const int port = ntohs(bound.sin_port);

    std::lock_guard lock(workersMutex_);
    auto& worker = *workers_.emplace_back(std::make_unique<Worker>());
    const int fd = listener.release();
    const auto started = options_.clock();
    worker.thread = std::thread([this, fd, started, &worker] { serve(fd, started, worker); });
    return LoopbackStart::success(port);
}

void LoopbackReceivers::serve(int listenerFd, std::chrono::steady_clock::time_point started, Worker& self) {
    Fd listener(listenerFd);
    const auto pollMs = static_cast<int>(options_.pollInterval.count());
    const auto timeout = options_.receiveTimeout;

    while (!stopping_ && options_.clock() - started < options_.lifetime) {
        // Waiting in poll() instead of sleeping notices a connection at once; the interval
        // still bounds how late the lifetime and a shutdown are noticed.
        pollfd waiting{listener.get(), POLLIN, 0};
        if (::poll(&waiting, 1, pollMs) <= 0) continue;
        Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.get() < 0) continue;

        timeval receiveTimeout{};
        receiveTimeout.tv_sec = static_cast<time_t>(timeout.count() / 1000);
        receiveTimeout.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
        ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &receiveTimeout, sizeof receiveTimeout);

        const auto line = readRequestLine(connection.get());
        if (!line || !isValidUtf8(*line)) continue;

        if (auto callback = parseCallbackRequest(*line)) {
            sendAll(connection.get(), kLoopbackSuccessAnswer);
            connection.reset();
            listener.reset();
            if (onCallback_) onCallback_(*callback);
            break;
        }
        sendAll(connection.get(), kLoopbackRefusalAnswer);
    }
    self.finished = true;
}

} // namespace wrenfold
