#include "shell/bridge/EventHub.h"

#include <QMetaObject>

#include <vector>

namespace wrenfold {

EventHub::EventHub() = default;
EventHub::~EventHub() = default;

Subscription EventHub::listen(const std::string& event, Listener listener) {
    auto id = listeners_->nextId++;
    listeners_->byId.emplace(id, std::make_pair(event, std::move(listener)));
    return Subscription([weak = std::weak_ptr<Listeners>(listeners_), id] {
        if (auto listeners = weak.lock()) listeners->byId.erase(id);
    });
}

void EventHub::emitEvent(const std::string& event, nlohmann::json payload) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back({event, std::move(payload)});
    if (drainPosted_) return;
    drainPosted_ = true;
    QMetaObject::invokeMethod(
        &context_, [this] { drain(); }, Qt::QueuedConnection);
}

void EventHub::drain() {
    for (;;) {
        Pending next;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty()) {
                drainPosted_ = false;
                return;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        // Listeners added by a handler wait for the next event; removed ones are skipped.
        std::vector<std::uint64_t> ids;
        for (const auto& [id, entry] : listeners_->byId)
            if (entry.first == next.event) ids.push_back(id);
        auto keepAlive = listeners_;
        for (auto id : ids) {
            auto it = keepAlive->byId.find(id);
            if (it == keepAlive->byId.end()) continue;
            auto listener = it->second.second; // a copy: the handler may unsubscribe itself
            listener(next.payload);
        }
    }
}

} // namespace wrenfold
