#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wrenfold::devserver {

// Runs each connection on a thread of its own. A change stream holds its connection's thread
// for as long as it is open, so a fixed pool would let a few users' streams (or slow clients)
// stop everyone else: when no thread is idle, another one is started, up to `maxThreads`;
// past that, connections wait their turn. Threads stay for later connections once started.
class ConnectionPool final : public httplib::TaskQueue {
public:
    // Starts `readyThreads` threads at once.
    ConnectionPool(std::size_t readyThreads, std::size_t maxThreads);
    ~ConnectionPool() override;
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    void enqueue(std::function<void()> job) override;
    void shutdown() override;

private:
    void work();

    const std::size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool shuttingDown_ = false;
};

} // namespace wrenfold::devserver
