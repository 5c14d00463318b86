/*
 * Runs queued jobs on threads that grow with demand and shrink when idle. One mutex guards the
 * queue and all the lists; enqueue hands a job to an idle thread or starts another, and work loops
 * taking jobs until it retires or the pool shuts down.
 */
#include "devserver/ConnectionPool.h"

#include <algorithm>
#include <iterator>

namespace wrenfold::devserver {

// The lock keeps the new threads waiting at the top of work() until all the ready ones are listed.
ConnectionPool::ConnectionPool(std::size_t readyThreads, std::size_t maxThreads, std::chrono::milliseconds idleTimeout)
    : readyThreads_(std::min(readyThreads, maxThreads)),
      maxThreads_(maxThreads),
      idleTimeout_(idleTimeout) {
    std::lock_guard lock(mutex_);
    while (threads_.size() < readyThreads_) {
        threads_.emplace_back([this] { work(); });
    }
}

ConnectionPool::~ConnectionPool() { shutdown(); }

void ConnectionPool::enqueue(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (shuttingDown_) {
        return;
    }
    // A retired thread gave up the lock as it returned, so it is ending or has ended.
    for (std::thread& thread : retired_) {
        thread.join();
    }
    retired_.clear();
    jobs_.push_back(std::move(job));
    if (!idle_.empty()) {
        // Taken off the idle list here, not by the woken thread, so that two quick jobs wake two
        // threads.
        Worker* next = idle_.back();
        idle_.pop_back();
        next->idle = false;
        next->wake.notify_one();
    } else if (threads_.size() < maxThreads_) {
        threads_.emplace_back([this] { work(); });
    }
}

void ConnectionPool::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
        // The handles are moved out so that joining happens without the mutex, which the threads
        // need in order to finish.
        threads.swap(threads_);
        std::move(retired_.begin(), retired_.end(), std::back_inserter(threads));
        retired_.clear();
        for (Worker* worker : workers_) {
            worker->wake.notify_one();
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void ConnectionPool::leaveIdle(Worker& worker) {
    if (worker.idle) {
        idle_.erase(std::find(idle_.begin(), idle_.end(), &worker));
        worker.idle = false;
    }
}

void ConnectionPool::work() {
    Worker self;
    std::unique_lock lock(mutex_);
    workers_.push_back(&self);
    for (;;) {
        auto deadline = std::chrono::steady_clock::now() + idleTimeout_;
        while (!shuttingDown_ && jobs_.empty()) {
            if (!self.idle) {
                idle_.push_back(&self);
                self.idle = true;
            }
            // A job may arrive just as the wait times out, so the queue is checked again before
            // retiring.
            if (self.wake.wait_until(lock, deadline) == std::cv_status::timeout && !shuttingDown_ && jobs_.empty()) {
                if (threads_.size() > readyThreads_) {
                    leaveIdle(self);
                    workers_.erase(std::find(workers_.begin(), workers_.end(), &self));
                    retire();
                    return;
                }
                deadline = std::chrono::steady_clock::now() + idleTimeout_;
            }
        }
        leaveIdle(self);
        // Jobs still queued at shutdown are run before the thread ends.
        if (jobs_.empty()) {
            // `self` lives on this thread's stack, so its pointer must be gone before returning.
            workers_.erase(std::find(workers_.begin(), workers_.end(), &self));
            return; // shutting down
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Released so that other threads can work meanwhile.
        lock.unlock();
        job();
        lock.lock();
    }
}

void ConnectionPool::retire() {
    const auto self = std::find_if(threads_.begin(), threads_.end(),
                                   [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
    // The handle is moved because destroying a joinable std::thread ends the program.
    retired_.push_back(std::move(*self));
    threads_.erase(self);
}

} // namespace wrenfold::devserver
