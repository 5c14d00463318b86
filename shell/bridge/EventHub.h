#pragma once

#include "ports/Subscription.h"

#include <nlohmann/json.hpp>

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace wrenfold {

// Events from the shell to the UI layer. Every event goes to every listener of its name,
// always on the main thread and in the order emitted, also when emitted from worker threads:
// emission only queues; the main thread drains the queue in one pass.
class EventHub {
public:
    using Listener = std::function<void(const nlohmann::json& payload)>;

    // Construct on the main thread.
    EventHub();
    ~EventHub();
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // Main thread. Resetting the subscription removes the listener, also during a delivery.
    Subscription listen(const std::string& event, Listener listener);
    // Any thread. An event that nobody listens to when it is delivered is lost.
    void emitEvent(const std::string& event, nlohmann::json payload = nullptr);

private:
    struct Listeners {
        std::uint64_t nextId = 1;
        std::map<std::uint64_t, std::pair<std::string, Listener>> byId; // main thread only
    };
    struct Pending {
        std::string event;
        nlohmann::json payload;
    };

    void drain();

    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
    std::mutex queueMutex_;
    std::deque<Pending> queue_;
    bool drainPosted_ = false;
    QObject context_; // receiver of the posted drains; dies with the hub, dropping them
};

} // namespace wrenfold
