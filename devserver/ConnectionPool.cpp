#include "devserver/ConnectionPool.h"

#include <algorithm>

namespace wrenfold::devserver {

ConnectionPool::ConnectionPool(std::size_t readyThreads, std::size_t maxThreads) : maxThreads_(maxThreads) {
    std::lock_guard lock(mutex_);
    while (threads_.size() < std::min(readyThreads, maxThreads_)) {
        threads_.emplace_back([this] { work(); });
    }
}

ConnectionPool::~ConnectionPool() { shutdown(); }

void ConnectionPool::enqueue(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (shuttingDown_) {
        return;
    }
    jobs_.push_back(std::move(job));
    if (jobs_.size() > idle_ && threads_.size() < maxThreads_) {
        threads_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
}

void ConnectionPool::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void ConnectionPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return shuttingDown_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) {
            return;
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace wrenfold::devserver
