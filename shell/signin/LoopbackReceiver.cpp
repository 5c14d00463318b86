#include "shell/signin/LoopbackReceiver.h"

#include "sync/Utf8.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace wrenfold {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

std::string osError(int error) { return std::system_category().message(error); }

// Closes a descriptor it owns, whatever way the scope is left.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    [[nodiscard]] int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

// Connections are non-blocking and the answers are a few hundred bytes, which a fresh
// socket's buffer takes whole; a peer that will not take them loses them.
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

int millisecondsUntil(TimePoint now, TimePoint then) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count();
    return static_cast<int>(std::max<std::int64_t>(0, left));
}

} // namespace

// One receiver's worker: the listening socket and every connection it has accepted, read
// side by side in one poll loop.
class LoopbackReceivers::Serving {
public:
    Serving(LoopbackReceivers& owner, Fd listener, TimePoint started, std::optional<std::string> expectedState)
        : owner_(owner),
          options_(owner.options_),
          listener_(std::move(listener)),
          started_(started),
          expectedState_(std::move(expectedState)) {}

    void run() {
        while (!owner_.stopping_) {
            const TimePoint now = options_.clock();
            if (now - started_ >= options_.lifetime) return;
            std::erase_if(connections_, [now](const Connection& c) { return now >= c.deadline; });
            waitForActivity(now);
            if (owner_.stopping_) return;
            // Reading goes on in the same turn: a stream of new connections must not starve it.
            acceptWaiting();
            if (readConnections()) return;
        }
    }

private:
    struct Connection {
        Fd fd;
        TimePoint deadline;
        TimePoint lastHeard; // the accept, then the last turn it had bytes to read
        std::string received;
        bool readable = false;
    };

    enum class Reading { Waiting, Closed, Line };

    void waitForActivity(TimePoint now) {
        std::vector<pollfd> waiting;
        waiting.push_back({owner_.wakeFd_, POLLIN, 0});
        // Always listened to: at capacity a new connection takes the place of the one that has
        // been silent longest, so local clients that connect and say nothing cannot keep the
        // browser's callback waiting in the backlog.
        waiting.push_back({listener_.get(), POLLIN, 0});
        int timeout = static_cast<int>(options_.pollInterval.count());
        for (const auto& connection : connections_) {
            waiting.push_back({connection.fd.get(), POLLIN, 0});
            timeout = std::min(timeout, millisecondsUntil(now, connection.deadline));
        }
        listenerReadable_ = false;
        for (auto& connection : connections_) connection.readable = false;
        if (::poll(waiting.data(), waiting.size(), timeout) <= 0) return;
        listenerReadable_ = waiting[1].revents != 0;
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            connections_[i].readable = waiting[i + 2].revents != 0;
            if (connections_[i].readable) connections_[i].lastHeard = now;
        }
    }

    // The connection silent longest, never one with bytes waiting to be read; end() when every
    // connection has something to say.
    std::vector<Connection>::iterator quietest() {
        auto found = connections_.end();
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            if (it->readable) continue;
            if (found == connections_.end() || it->lastHeard < found->lastHeard) found = it;
        }
        return found;
    }

    // Takes in waiting connections, at most half the places in one turn, so that those taken in
    // the turn before are read before a flood can push them out. Each is read from the next turn.
    void acceptWaiting() {
        if (!listenerReadable_) return;
        const std::size_t turnLimit = std::max<std::size_t>(1, options_.maxConnections / 2);
        for (std::size_t taken = 0; taken < turnLimit; ++taken) {
            const bool full = connections_.size() >= options_.maxConnections;
            const auto victim = full ? quietest() : connections_.end();
            if (full && victim == connections_.end()) break;
            Fd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (connection.get() < 0) break; // none waiting, or a failed accept: look again later
            if (full) connections_.erase(victim);
            const TimePoint now = options_.clock();
            connections_.push_back({std::move(connection), now + options_.connectionDeadline, now, {}, false});
        }
    }

    // True when the expected callback has been answered and the receiver is done.
    bool readConnections() {
        for (std::size_t i = 0; i < connections_.size();) {
            Connection& connection = connections_[i];
            const Reading reading = connection.readable ? readMore(connection) : Reading::Waiting;
            if (reading == Reading::Waiting) {
                ++i;
                continue;
            }
            if (reading == Reading::Line && answer(connection)) return true;
            connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return false;
    }

    Reading readMore(Connection& connection) {
        // Never more than the limit, so a sender without line feeds costs at most that much.
        char chunk[8192];
        const std::size_t room = std::min(sizeof chunk, options_.maxRequestLine - connection.received.size());
        const ssize_t n = ::recv(connection.fd.get(), chunk, room, 0);
        if (n < 0)
            return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? Reading::Waiting : Reading::Closed;
        if (n == 0) return Reading::Line; // the peer closed first: all it sent is the line
        const std::size_t before = connection.received.size();
        connection.received.append(chunk, static_cast<std::size_t>(n));
        const std::size_t lineFeed = connection.received.find('\n', before);
        if (lineFeed != std::string::npos) {
            connection.received.resize(lineFeed + 1);
            return Reading::Line;
        }
        return connection.received.size() >= options_.maxRequestLine ? Reading::Closed : Reading::Waiting;
    }

    // Answers a complete line; true when it was the expected callback.
    bool answer(Connection& connection) {
        if (!isValidUtf8(connection.received)) return false;
        auto callback = parseCallbackRequest(connection.received);
        if (!callback || (expectedState_ && !equalInConstantTime(callback->state, *expectedState_))) {
            sendAll(connection.fd.get(), kLoopbackRefusalAnswer);
            return false;
        }
        sendAll(connection.fd.get(), kLoopbackSuccessAnswer);
        connections_.clear();
        listener_.reset();
        if (owner_.onCallback_) owner_.onCallback_(*callback);
        return true;
    }

    LoopbackReceivers& owner_;
    const Options& options_;
    Fd listener_;
    TimePoint started_;
    std::optional<std::string> expectedState_;
    std::vector<Connection> connections_;
    bool listenerReadable_ = false;
};

LoopbackReceivers::LoopbackReceivers(CallbackHandler onCallback)
    : LoopbackReceivers(std::move(onCallback), Options{}) {}

LoopbackReceivers::LoopbackReceivers(CallbackHandler onCallback, Options options)
    : onCallback_(std::move(onCallback)),
      options_(std::move(options)),
      // Without it a shutdown is still noticed within the poll interval.
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!options_.clock) options_.clock = [] { return std::chrono::steady_clock::now(); };
}

LoopbackReceivers::~LoopbackReceivers() {
    stopping_ = true;
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
    }
    {
        std::lock_guard lock(workersMutex_);
        for (auto& worker : workers_) {
            if (worker->thread.joinable()) worker->thread.join();
        }
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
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

LoopbackStart LoopbackReceivers::start(std::optional<std::string> expectedState) {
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
    const auto started = options_.clock();
    worker.thread =
        std::thread([this, fd = listener.release(), started, state = std::move(expectedState), &worker]() mutable {
            {
                Serving serving(*this, Fd(fd), started, std::move(state));
                serving.run();
            } // the port and every connection close here
            worker.finished = true;
        });
    return LoopbackStart::success(port);
}

} // namespace wrenfold
