#include "shell/signin/LoopbackReceiver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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

bool portRefusesWithin(int port, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (!Client(port).connected()) return true;
        ::poll(nullptr, 0, 20);
    }
    return false;
}

std::string curl(const std::string& arguments) {
    const std::string command = "curl -s --max-time 10 " + arguments;
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[1024];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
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

TEST_F(LoopbackReceiverTest, ClosesASilentConnectionThenServesTheWaitingCallback) {
    const int port = startReceiver();
    Client silent(port);
    ASSERT_TRUE(silent.connected());
    Client waiting(port);
    waiting.send("GET /callback?code=late&state=s HTTP/1.1\r\n");
    // The silent connection is served first and closed without an answer after its timeout.
    EXPECT_EQ(silent.readUntilClosed(), "");
    EXPECT_EQ(waiting.readUntilClosed(), std::string(kLoopbackSuccessAnswer));
    ASSERT_TRUE(log_.waitForCount(1));
    EXPECT_EQ(log_.received().front(), (CallbackParameters{"late", "s"}));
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
    EXPECT_EQ(log_.received(), (std::vector<CallbackParameters>{{"two", "s"}, {"one", "s"}}));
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
