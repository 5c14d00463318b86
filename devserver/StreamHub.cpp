/*
 * Keeps the list of open event streams and hands each one the messages meant for it. A stream's
 * thread subscribes, calls wait in a loop and unsubscribes at the end, while other threads publish
 * or close. One mutex guards the list, the stop flag and each listener's queue and closed flag.
 * Closing a stream sets its flag and wakes it but leaves it in the list, where it uses up the
 * overall limit until it is unsubscribed.
 */
#include "devserver/StreamHub.h"

#include <algorithm>

namespace wrenfold::devserver {

std::shared_ptr<StreamHub::Listener> StreamHub::subscribe(const std::string& userId, const std::string& workspaceId,
                                                          const std::string& session) {
    auto listener = std::make_shared<Listener>();
    listener->userId = userId;
    listener->workspaceId = workspaceId;
    listener->session = session;
    {
        std::lock_guard lock(mutex_);
        // Streams closed but not yet ended still hold their threads, so they count.
        if (listeners_.size() >= maxStreams_) {
            return nullptr;
        }
        // A stream that subscribes after stop() starts out closed, so its first wait returns at
        // once instead of holding up the shutdown.
        listener->closed = stopped_;
        listeners_.push_back(listener);
        // The new listener is already in the list and so counts towards both caps: a session's
        // fifth stream makes five open against a cap of four, and the first one is closed. The
        // user's cap comes second and does not count streams the session's cap has just closed.
        closeOldestBeyond(kMaxStreamsPerSession, [&](const Listener& l) { return l.session == session; });
        closeOldestBeyond(maxStreamsPerUser_, [&](const Listener& l) { return l.userId == userId; });
    }
    return listener;
}

// The caller must hold mutex_. Streams already closed are neither counted nor closed again.
void StreamHub::closeOldestBeyond(std::size_t cap, const std::function<bool(const Listener&)>& mine) {
    std::size_t open = 0;
    for (const auto& listener : listeners_) {
        open += mine(*listener) && !listener->closed ? 1 : 0;
    }
    // listeners_ is in the order the streams opened.
    for (auto it = listeners_.begin(); open > cap && it != listeners_.end(); ++it) {
        if (mine(**it) && !(*it)->closed) {
            (*it)->closed = true;
            (*it)->wake.notify_one();
            --open;
        }
    }
}

// Takes mutex_ itself, and it is not recursive, so no caller may hold it already.
void StreamHub::closeWhere(const std::function<bool(const Listener&)>& doomed) {
    std::lock_guard lock(mutex_);
    for (const auto& listener : listeners_) {
        if (doomed(*listener)) {
            listener->closed = true;
            // Nothing queued for it goes out any more.
            listener->pending.clear();
            listener->wake.notify_one();
        }
    }
}

void StreamHub::closeSession(const std::string& session) {
    closeWhere([&](const Listener& l) { return l.session == session; });
}

void StreamHub::closeUser(const std::string& userId) {
    closeWhere([&](const Listener& l) { return l.userId == userId; });
}

void StreamHub::unsubscribe(const std::shared_ptr<Listener>& listener) {
    std::lock_guard lock(mutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void StreamHub::publish(const nlohmann::json& message, const std::string* userId, const std::string& workspaceId,
                        const std::string& exceptSession) {
    // Built once, before the lock is taken, and copied to each queue. Without indentation dump()
    // puts the JSON on one line, as a single data line needs, and it replaces invalid UTF-8
    // instead of throwing.
    const std::string frame =
        "data: " + message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
    {
        std::lock_guard lock(mutex_);
        for (const auto& listener : listeners_) {
            // A null userId takes in the whole workspace, and an empty exceptSession leaves nobody
            // out.
            if (!listener->closed && listener->workspaceId == workspaceId && (!userId || listener->userId == *userId) &&
                (exceptSession.empty() || listener->session != exceptSession)) {
                listener->pending.push_back(frame);
                listener->wake.notify_one();
            }
        }
    }
}

void StreamHub::publishToUser(const std::string& userId, const std::string& workspaceId, const nlohmann::json& message,
                              const std::string& exceptSession) {
    publish(message, &userId, workspaceId, exceptSession);
}

void StreamHub::publishToWorkspace(const std::string& workspaceId, const nlohmann::json& message) {
    publish(message, nullptr, workspaceId, {});
}

std::vector<std::string> StreamHub::wait(Listener& listener, std::chrono::milliseconds timeout, bool& closed) {
    std::unique_lock lock(mutex_);
    // The mutex is released while waiting, and the condition is tested first, so a message queued
    // before the call is returned without any wait.
    listener.wake.wait_for(lock, timeout, [&] { return stopped_ || listener.closed || !listener.pending.empty(); });
    closed = stopped_ || listener.closed;
    std::vector<std::string> out(listener.pending.begin(), listener.pending.end());
    listener.pending.clear();
    return out;
}

void StreamHub::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (const auto& listener : listeners_) {
            listener->closed = true;
            listener->wake.notify_one();
        }
    }
}

std::size_t StreamHub::listenerCount() {
    std::lock_guard lock(mutex_);
    return listeners_.size();
}

} // namespace wrenfold::devserver
