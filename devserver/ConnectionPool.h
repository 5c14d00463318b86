#pragma once

#include <httplib.h>

#include <chrono>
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
// past that, connections wait their turn. Threads started for a burst end once they have had
// nothing to do for `idleTimeout`; the ready ones stay. Work goes to the thread that became idle
// last, so that under a steady trickle of connections the threads a burst left behind stay idle
// long enough to end, instead of each being handed a connection just in time.
class ConnectionPool final : public httplib::TaskQueue {
public:
    // Starts `readyThreads` threads at once.
    ConnectionPool(std::size_t readyThreads, std::size_t maxThreads, std::chrono::milliseconds idleTimeout);
    ~ConnectionPool() override;
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    void enqueue(std::function<void()> job) override;
    void shutdown() override;

private:
    // One thread's place in the pool, under the pool's mutex.
    struct Worker {
        std::condition_variable wake;
        bool idle = false; // on idle_, waiting to be handed work
    };

    void work();
    // Under the lock: this thread leaves the pool.
    void retire();
    void leaveIdle(Worker& worker);

    const std::size_t readyThreads_;
    const std::size_t maxThreads_;
    const std::chrono::milliseconds idleTimeout_;
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::vector<std::thread> retired_; // ended or ending; joined on the next enqueue
    std::vector<Worker*> workers_;     // every thread's, for shutdown
    std::vector<Worker*> idle_;        // the one idle last at the back
    bool shuttingDown_ = false;
};

} // namespace wrenfold::devserver
