#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace wrenfold::test {

// A one-shot signal between the test and a server thread; every wait is bounded.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return open_; });
    }
    bool isOpen() {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// A count that the test raises and a server thread waits for; every wait is bounded.
class Turnstile {
public:
    void allow(int count) {
        {
            std::lock_guard lock(mutex_);
            allowed_ = count;
        }
        changed_.notify_all();
    }
    bool waitFor(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return allowed_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int allowed_ = 0;
};

// cpp-httplib on 127.0.0.1 and a port the system picks, serving from its own threads.
class LoopbackServer {
public:
    LoopbackServer() {
        // One exchange per connection, so stop() never waits for an idle client to go away.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    }
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& routes() { return server_; }
    void start() {
        // The socket already listens, so clients may connect before the thread accepts.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    void stop() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] std::string url(const std::string& path) const { return base() + path; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace wrenfold::test
