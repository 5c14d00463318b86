#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wrenfold::devserver {

// Fans change messages out to the open event streams. Each stream waits for its own queue and is
// woken only when something is queued for it or it is closed, so thousands of idle streams cost
// nothing when one more opens; stop() wakes every waiter so that stream threads end at once.
class StreamHub {
public:
    struct Listener {
        std::string userId;
        std::string workspaceId;
        std::string session;
        std::deque<std::string> pending;
        bool closed = false;
        std::condition_variable wake; // waited on under the hub's mutex
    };

    // Streams one signed-in device (one bearer token) may hold open; opening another closes the oldest.
    static constexpr std::size_t kMaxStreamsPerSession = 4;

    // At most `maxStreams` open in all and `maxStreamsPerUser` for one user, whatever number of
    // sessions they sign in: past the user's cap, their oldest stream is closed.
    StreamHub(std::size_t maxStreams, std::size_t maxStreamsPerUser)
        : maxStreams_(maxStreams),
          maxStreamsPerUser_(maxStreamsPerUser) {}

    // Null when `maxStreams` are open already.
    [[nodiscard]] std::shared_ptr<Listener> subscribe(const std::string& userId, const std::string& workspaceId,
                                                      const std::string& session);
    void unsubscribe(const std::shared_ptr<Listener>& listener);

    // Every stream of this user in this workspace, except those of the session that made the
    // change (it has the change already).
    void publishToUser(const std::string& userId, const std::string& workspaceId, const nlohmann::json& message,
                       const std::string& exceptSession = {});
    // Every stream open on this workspace.
    void publishToWorkspace(const std::string& workspaceId, const nlohmann::json& message);

    // Waits until messages are queued, the wait times out, or the hub stops; returns the queued
    // messages (none on a time-out). `closed` is set when the listener should end.
    [[nodiscard]] std::vector<std::string> wait(Listener& listener, std::chrono::milliseconds timeout, bool& closed);

    // Ends the streams of a session that was signed out, or of every session of a user.
    void closeSession(const std::string& session);
    void closeUser(const std::string& userId);

    void stop();
    [[nodiscard]] std::size_t listenerCount();

private:
    // Closes the oldest streams that `mine` selects beyond `cap`, and wakes them.
    void closeOldestBeyond(std::size_t cap, const std::function<bool(const Listener&)>& mine);
    void closeWhere(const std::function<bool(const Listener&)>& doomed);
    void publish(const nlohmann::json& message, const std::string* userId, const std::string& workspaceId,
                 const std::string& exceptSession);

    std::mutex mutex_;
    std::vector<std::shared_ptr<Listener>> listeners_;
    bool stopped_ = false;
    std::size_t maxStreams_;
    std::size_t maxStreamsPerUser_;
};

} // namespace wrenfold::devserver
