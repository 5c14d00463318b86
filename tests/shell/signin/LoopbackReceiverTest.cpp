#include "shell/signin/LoopbackReceiver.h"
#include "tests/shell/signin/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wrenfold {
namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 15s;

// Collects callbacks from worker threads; tests wait for them with a deadline.
class CallbackLog {
public:
    LoopbackReceivers::CallbackHandler handler() {
        return [this](const CallbackParameters& p) {
            std::lock_guard lock(mutex_);
            received_.push_back(p);
            changed_.notify_all();
        };
    }
    bool waitForCount(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return received_.size() >= count; });
    }
    std::vector<CallbackParameters> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CallbackParameters> received_;
};

// A raw client socket to the receiver.
class Client {
public:
    explicit Client(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    [[nodiscard]] bool connected() const { return connected_; }
    void send(std::string_view bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    bool trySend(std::string_view bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    void closeSendingSide() { ::shutdown(fd_, SHUT_WR); }

    // Everything the receiver sends until it closes; nothing when it stays open past the deadline.
    std::optional<std::string> readUntilClosed() {
        std::string all;
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return all;
            all.append(buffer, static_cast<std::size_t>(n));
        }
        return std::nullopt;
    }

private:
    int fd_;
    bool connected_ = false;
};

// A client that never stops: a byte every 100 ms until the receiver cuts it off or the
// trickle goes out of scope, so that no wait for data ever runs out.
class Trickle {
public:
    explicit Trickle(Client& client)
        : thread_([this, &client] {
              while (running_ && client.trySend("a")) ::poll(nullptr, 0, 100);
          }) {}
    ~Trickle() {
        running_ = false;
        thread_.join();
    }
    Trickle(const Trickle&) = delete;
    Trickle& operator=(const Trickle&) = delete;

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

bool portRefusesWithin(int port, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (!Client(port).connected()) return true;
        ::poll(nullptr, 0, 20);
    }
    return false;
}

std::string curl(const std::string& arguments) { return testing::commandOutput("curl -s --max-time 10 " + arguments); }

// Returns once the receiver has taken in every connection made before: it answers a probe only
// after accepting those, which queued ahead of it.
void waitUntilTakenIn(int port) {
    Client probe(port);
    probe.send("GET / HTTP/1.1\r\n");
    ASSERT_EQ(probe.readUntilClosed(), std::string(kLoopbackRefusalAnswer));
}

std::string page() {
    const std::string_view answer = kLoopbackSuccessAnswer;
    return std::string(answer.substr(answer.find("\r\n\r\n") + 4));
}

class LoopbackReceiverTest : public ::testing::Test {
protected:
    int startReceiver() {
        const LoopbackStart started = receivers_.start();
        EXPECT_TRUE(started.ok) << started.error;
        EXPECT_GE(started.port, 1);
        EXPECT_LE(started.port, 65535);
        return started.port;
    }

    CallbackLog log_;
    LoopbackReceivers receivers_{log_.handler()};
};

TEST_F(LoopbackReceiverTest, AnswersAValidCallbackByteForByteAndCloses) {
    const int port = startReceiver();
    Client client(port);
    ASSERT_TRUE(client.connected());
    client.send("GET /callback?code=abc&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(client.readUntilClosed(), std::string(kLoopbackSuccessAnswer));
    ASSERT_TRUE(log_.waitForCount(1));
    EXPECT_EQ(log_.received(), (std::vector<CallbackParameters>{{"abc", "xyz"}}));
    EXPECT_TRUE(portRefusesWithin(port, kDeadline)) << "the receiver must close after a callback";
}

TEST_F(LoopbackReceiverTest, CurlGetsThePageAndPostIsTreatedAsGet) {
    const int port = startReceiver();
    const std::string base = "'http://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' " + base + "/favicon.ico'"), "404");
    EXPECT_EQ(curl("-X POST -d ignored=1 " + base + "/callback?code=a%2Bb+c&state=s%26t'"), page());
    ASSERT_TRUE(log_.waitForCount(1));
    EXPECT_EQ(log_.received(), (std::vector<CallbackParameters>{{"a+b c", "s&t"}}));
}

TEST_F(LoopbackReceiverTest, RefusesOtherRequestsAndKeepsListening) {
    const int port = startReceiver();
    for (const char* line : {"GET /favicon.ico HTTP/1.1\r\n", "GET /callback/?code=a&state=b HTTP/1.1\r\n",
                             "GET /Callback?code=a&state=b HTTP/1.1\r\n", "GET /callback?state=b HTTP/1.1\r\n"}) {
        Client client(port);
        ASSERT_TRUE(client.connected());
        client.send(line);
        EXPECT_EQ(client.readUntilClosed(), std::string(kLoopbackRefusalAnswer)) << line;
    }
    EXPECT_TRUE(log_.received().empty());
    Client valid(port);
    valid.send("GET /callback?code=c&state=s HTTP/1.1\r\n");
    EXPECT_EQ(valid.readUntilClosed(), std::string(kLoopbackSuccessAnswer));
    ASSERT_TRUE(log_.waitForCount(1));
}

TEST_F(LoopbackReceiverTest, AnswersAPeerThatClosesBeforeTheLineFeed) {
    const int port = startReceiver();
    Client client(port);
    client.send("GET /callback?code=abc&state=xyz HTTP/1.1");
    client.closeSendingSide();
    EXPECT_EQ(client.readUntilClosed(), std::string(kLoopbackSuccessAnswer));
    ASSERT_TRUE(log_.waitForCount(1));
    EXPECT_EQ(log_.received().front(), (CallbackParameters{"abc", "xyz"}));
}

TEST_F(LoopbackReceiverTest, ClosesAnInvalidUtf8LineWithoutAnswering) {
    const int port = startReceiver();
    Client client(port);
    client.send("GET /callback?code=\xFF&state=s HTTP/1.1\r\n");
    EXPECT_EQ(client.readUntilClosed(), "");
    EXPECT_TRUE(log_.received().empty());
    Client valid(port);
    valid.send("GET /callback?code=%FF&state=s HTTP/1.1\r\n"); // encoded bytes are fine
    EXPECT_EQ(valid.readUntilClosed(), std::string(kLoopbackSuccessAnswer));
    ASSERT_TRUE(log_.waitForCount(1));
    EXPECT_EQ(log_.received().front().code, "\xEF\xBF\xBD");
}

TEST_F(LoopbackReceiverTest, ASlowSenderDoesNotHoldBackAWaitingCallback) {
    const int port = startReceiver();
    Client slow(port);
    ASSERT_TRUE(slow.connected());
    Trickle more(slow);
    Client waiting(port);
    waiting.send("GET /callback?code=late&state=s HTTP/1.1\r\n");
    EXPECT_EQ(waiting.readUntilClosed(), std::string(kLoopbackSuccessAnswer));
    ASSERT_TRUE(log_.waitForCount(1));
    EXPECT_EQ(log_.received().front(), (CallbackParameters{"late", "s"}));
    EXPECT_EQ(slow.readUntilClosed(), "") << "closed without an answer when the receiver ends";
}

TEST_F(LoopbackReceiverTest, ClosesARequestLineOf8KiBWithoutALineFeed) {
    const int port = startReceiver();
    const std::string target = "GET /" + std::string(8192 - 5, 'a');
    {
        Client longest(port); // 8 KiB with the line feed as its last byte is still a line
        longest.send(target.substr(0, 8191) + "\n");
        EXPECT_EQ(longest.readUntilClosed(), std::string(kLoopbackRefusalAnswer));
    }
    {
        Client tooLong(port);
        tooLong.send(target);
        Trickle more(tooLong);
        EXPECT_EQ(tooLong.readUntilClosed(), "") << "closed without an answer, however much more comes";
    }
    Client valid(port);
    valid.send("GET /callback?code=c&state=s HTTP/1.1\r\n");
    EXPECT_EQ(valid.readUntilClosed(), std::string(kLoopbackSuccessAnswer));
}

TEST_F(LoopbackReceiverTest, AWrongStateIsRefusedAndTheRightOneAccepted) {
    const LoopbackStart started = receivers_.start("right-state");
    ASSERT_TRUE(started.ok) << started.error;
    for (const char* line :
         {"GET /callback?code=stolen&state=wrong-state HTTP/1.1\r\n",
          "GET /callback?code=stolen&state=right-stat HTTP/1.1\r\n", "GET /callback?code=stolen&state= HTTP/1.1\r\n"}) {
        Client intruder(started.port);
        intruder.send(line);
        EXPECT_EQ(intruder.readUntilClosed(), std::string(kLoopbackRefusalAnswer)) << line;
    }
    Client browser(started.port);
    ASSERT_TRUE(browser.connected()) << "the receiver keeps listening";
    browser.send("GET /callback?code=real&state=right-state HTTP/1.1\r\n");
    EXPECT_EQ(browser.readUntilClosed(), std::string(kLoopbackSuccessAnswer));
    ASSERT_TRUE(log_.waitForCount(1));
    EXPECT_EQ(log_.received(), (std::vector<CallbackParameters>{{"real", "right-state"}}));
}

TEST_F(LoopbackReceiverTest, TwoReceiversListenOnDifferentPorts) {
    const int first = startReceiver();
    const int second = startReceiver();
    EXPECT_NE(first, second);
    EXPECT_EQ(receivers_.running(), 2);
    for (const auto& [port, code] : {std::pair{second, "two"}, std::pair{first, "one"}}) {
        Client client(port);
        client.send(std::string("GET /callback?code=") + code + "&state=s HTTP/1.1\r\n");
        EXPECT_EQ(client.readUntilClosed(), std::string(kLoopbackSuccessAnswer));
    }
    ASSERT_TRUE(log_.waitForCount(2));
    // Two workers: the order in which they report is the threads' business.
    auto received = log_.received();
    std::sort(received.begin(), received.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    EXPECT_EQ(received, (std::vector<CallbackParameters>{{"one", "s"}, {"two", "s"}}));
}

// The lifetime is measured on a clock the test moves by hand.
class ManualClock {
public:
    LoopbackReceivers::Clock clock() {
        return [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(offsetMs_.load())); };
    }
    void advance(std::chrono::milliseconds by) { offsetMs_ += by.count(); }

private:
    std::atomic<std::int64_t> offsetMs_{0};
};

TEST(LoopbackReceiverLifetime, ClosesAfter300SecondsWithoutEmitting) {
    ManualClock clock;
    CallbackLog log;
    LoopbackReceivers::Options options;
    options.clock = clock.clock();
    LoopbackReceivers receivers(log.handler(), options);
    const LoopbackStart started = receivers.start();
    ASSERT_TRUE(started.ok);

    clock.advance(299999ms);
    {
        Client refused(started.port);
        ASSERT_TRUE(refused.connected());
        refused.send("GET /favicon.ico HTTP/1.1\r\n");
        EXPECT_EQ(refused.readUntilClosed(), std::string(kLoopbackRefusalAnswer)) << "still listening";
    }
    clock.advance(1ms);
    EXPECT_TRUE(portRefusesWithin(started.port, kDeadline));
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (receivers.running() > 0 && std::chrono::steady_clock::now() < until) ::poll(nullptr, 0, 20);
    EXPECT_EQ(receivers.running(), 0);
    EXPECT_TRUE(log.received().empty());
}

TEST(LoopbackReceiverDeadline, ASlowSenderIsCutAtItsDeadlineWhileOthersAreServed) {
    ManualClock clock;
    CallbackLog log;
    LoopbackReceivers::Options options;
    options.clock = clock.clock();
    options.connectionDeadline = 5s; // on the manual clock
    LoopbackReceivers receivers(log.handler(), options);
    const LoopbackStart started = receivers.start();
    ASSERT_TRUE(started.ok);

    Client slow(started.port);
    slow.send("G");
    {
        // Served while the slow line is still coming; its answer also shows that the slow
        // connection, which queued first, has been accepted.
        Client honest(started.port);
        honest.send("GET /favicon.ico HTTP/1.1\r\n");
        EXPECT_EQ(honest.readUntilClosed(), std::string(kLoopbackRefusalAnswer));
    }
    for (const char byte : std::string_view("ET ")) {
        clock.advance(1s);
        slow.send(std::string(1, byte));
    }
    clock.advance(1s);
    slow.send("/");
    clock.advance(1s); // five seconds since the accept, however busy the sender is
    EXPECT_EQ(slow.readUntilClosed(), "") << "closed without an answer at its deadline";

    Client browser(started.port);
    browser.send("GET /callback?code=c&state=s HTTP/1.1\r\n");
    EXPECT_EQ(browser.readUntilClosed(), std::string(kLoopbackSuccessAnswer));
    ASSERT_TRUE(log.waitForCount(1));
}

// Local clients that connect and say nothing, reconnecting as soon as they are dropped, filled
// every place and the backlog, so the browser's callback waited until it timed out. At capacity
// the connection silent longest makes way; one with bytes to read never does.
TEST(LoopbackReceiverCapacity, SilentConnectionsMakeWayForTheCallback) {
    ManualClock clock; // the connection deadline never passes here
    CallbackLog log;
    LoopbackReceivers::Options options;
    options.clock = clock.clock();
    options.maxConnections = 4;
    LoopbackReceivers receivers(log.handler(), options);
    const LoopbackStart started = receivers.start();
    ASSERT_TRUE(started.ok);

    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 12; ++i) {
        silent.push_back(std::make_unique<Client>(started.port));
        ASSERT_TRUE(silent.back()->connected());
    }
    // The first ones were let go to make room for the later ones.
    EXPECT_EQ(silent.front()->readUntilClosed(), "");
    Client browser(started.port);
    browser.send("GET /callback?code=c&state=s HTTP/1.1\r\n");
    EXPECT_EQ(browser.readUntilClosed(), std::string(kLoopbackSuccessAnswer));
    ASSERT_TRUE(log.waitForCount(1));
}

TEST(LoopbackReceiverDeadline, ALifetimeThatEndsDuringASlowReadClosesTheReceiver) {
    ManualClock clock;
    CallbackLog log;
    LoopbackReceivers::Options options;
    options.clock = clock.clock();
    options.lifetime = 10s;
    options.connectionDeadline = 1h;
    LoopbackReceivers receivers(log.handler(), options);
    const LoopbackStart started = receivers.start();
    ASSERT_TRUE(started.ok);
    Client slow(started.port);
    slow.send("GET /callback?code=c");
    Trickle more(slow);
    waitUntilTakenIn(started.port);
    clock.advance(10s);
    EXPECT_EQ(slow.readUntilClosed(), "");
    EXPECT_TRUE(portRefusesWithin(started.port, kDeadline));
    EXPECT_TRUE(log.received().empty());
}

TEST(LoopbackReceiverLifetime, DestroyingDuringASlowReadDoesNotWaitForTheClient) {
    CallbackLog log;
    LoopbackReceivers::Options options;
    options.connectionDeadline = 1h; // only the shutdown can end this read
    auto receivers = std::make_unique<LoopbackReceivers>(log.handler(), options);
    const LoopbackStart started = receivers->start();
    ASSERT_TRUE(started.ok);
    Client slow(started.port);
    slow.send("GET /callback?co");
    Trickle more(slow);
    waitUntilTakenIn(started.port);
    auto destroyed = std::async(std::launch::async, [&receivers] { receivers.reset(); });
    ASSERT_EQ(destroyed.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(slow.readUntilClosed(), "");
    EXPECT_FALSE(Client(started.port).connected());
}

TEST(LoopbackReceiverLifetime, DestroyingStopsReceiversStillListening) {
    CallbackLog log;
    int port = 0;
    {
        LoopbackReceivers receivers(log.handler());
        const LoopbackStart started = receivers.start();
        ASSERT_TRUE(started.ok);
        port = started.port;
    }
    EXPECT_FALSE(Client(port).connected());
}

} // namespace
} // namespace wrenfold
