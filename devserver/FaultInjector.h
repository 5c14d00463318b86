#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold::devserver {

// Faults that tests ask for through the admin endpoint: the next N requests to a path fail.
struct Fault {
    // Stall waits before the request is handled; Delay handles it at once and waits before the
    // answer goes out, so the answer is older than what happens meanwhile. DropAfter handles it,
    // then cuts the connection before the answer. CutStream opens a change stream with its hello,
    // then ends it halfway through the first message after it. CutBody handles it and sends the
    // answer's status and headers, then ends the connection halfway through its body.
    enum class Kind { Status, Drop, Stall, Delay, DropAfter, CutStream, CutBody };
    Kind kind = Kind::Status;
    std::string method; // empty: any method
    std::string path;   // exact request path, without the query
    int remaining = 1;
    int status = 503; // Kind::Status
    int stallMs = 0;  // Kind::Stall and Kind::Delay: how long to wait
};

class FaultInjector {
public:
    void add(Fault fault);
    void clear();
    // Takes one use of the first fault matching the request, if any.
    [[nodiscard]] std::optional<Fault> take(const std::string& method, const std::string& path);

    // The service's clock runs this far from the machine's: in `server-time`, `hello` and the
    // moments that commands write. Cleared with the faults.
    void setClockOffsetMs(std::int64_t offset) { clockOffsetMs_.store(offset); }
    [[nodiscard]] std::int64_t serviceNowMs() const;

    void setSkipHello(bool skip);
    [[nodiscard]] bool skipHello();

    // Answers made and now held back by a Delay fault, so a test knows the answer predates what
    // it does next.
    void noteHeldAnswer() { heldAnswers_.fetch_add(1); }
    [[nodiscard]] int heldAnswers() const { return heldAnswers_.load(); }
    void noteReleasedAnswer() { releasedAnswers_.fetch_add(1); }
    [[nodiscard]] int releasedAnswers() const { return releasedAnswers_.load(); }

private:
    std::mutex mutex_;
    std::vector<Fault> faults_;
    bool skipHello_ = false;
    std::atomic<int> heldAnswers_{0};
    std::atomic<int> releasedAnswers_{0};
    std::atomic<std::int64_t> clockOffsetMs_{0};
};

// Set on a stream's answer by a CutStream fault before the route runs; the route takes it off.
inline constexpr const char* kCutStreamMarker = "x-dev-cut-stream";

// Cuts the TCP connection of a request without an answer: the peer sees the connection end
// before any status line. The socket is found by its two endpoints and only shut down; the
// server's own thread still owns and closes it.
void dropConnection(int localPort, const std::string& remoteAddr, int remotePort);

} // namespace wrenfold::devserver
