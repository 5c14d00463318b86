#include "sync/store/WorkspaceStore.h"

#include "sync/ChangeStream.h"
#include "sync/store/StoreEntryLists.h"

#include <memory>
#include <optional>

// The store's change stream and platform watchers (network, visibility, sleep).
namespace wrenfold {

using store_entries::readEntries;

void WorkspaceStore::openStream() {
    std::weak_ptr<int> alive = alive_;
    ChangeStreamHandlers handlers;
    handlers.onOpen = [this, alive] {
        if (alive.expired()) return;
        setStatus(true, true);
        resync();
        workItemListeners_.notify(std::nullopt);
        chatListeners_.notify(nlohmann::json{{"type", "hello"}, {"serverTime", ports_.scheduler.nowMs()}});
        flush();
    };
    handlers.onEvent = [this, alive](const nlohmann::json& message) {
        if (!alive.expired()) onStreamEvent(message);
    };
    handlers.onClose = [this, alive] {
        if (!alive.expired()) setStatus(std::nullopt, false);
    };
    handlers.onActivity = [this, alive] {
        if (!alive.expired()) onStreamActivity();
    };
    stream_ = openChangeStream(api_, ports_.scheduler, ports_.random, clientId_, std::move(handlers));
}

void WorkspaceStore::onStreamEvent(const nlohmann::json& message) {
    if (!message.is_object()) return;
    const auto type = message.value("type", std::string());
    if (type == "entries") {
        auto list = message.find("entries");
        if (list == message.end() || !list->is_array() || list->empty()) {
            resync(); // something changed, without details
            return;
        }
        auto entries = readEntries(*list);
        if (entries) {
            merge(*entries, false);
        } else {
            resync(); // details we cannot read: ask for the service's copy
        }
    } else if (type == "work_items") {
        std::optional<std::string> id;
        if (auto found = message.find("workItemId"); found != message.end() && found->is_string()) {
            id = found->get<std::string>();
        }
        workItemListeners_.notify(id);
    } else if (type == "chat" || type == "presence") {
        chatListeners_.notify(message);
    } else if (type == "task_presence") {
        if (auto found = message.find("taskPresence"); found != message.end()) taskPresenceListeners_.notify(*found);
    } else if (type == "notification") {
        if (auto found = message.find("notification"); found != message.end()) notificationListeners_.notify(*found);
    }
}

void WorkspaceStore::installWatchers() {
    if (ports_.platform) {
        watchers_.push_back(ports_.platform->onNetworkBack([this] {
            retryDelay_ = kFirstRetryMs;
            flush();
            resync();
        }));
        watchers_.push_back(ports_.platform->onVisible([this] { resync(); }));
    }
    lastBeat_ = ports_.scheduler.nowMs();
    scheduleSleepCheck();
}

void WorkspaceStore::scheduleSleepCheck(std::int64_t delayMs) {
    sleepTimer_ = ports_.scheduler.schedule(delayMs, [this] {
        sleepTimer_ = 0;
        sleepCheck();
        if (!stopped_) scheduleSleepCheck();
    });
}

void WorkspaceStore::sleepCheck() {
    const std::int64_t beat = ports_.scheduler.nowMs();
    const std::int64_t gap = beat - lastBeat_;
    lastBeat_ = beat;
    if (gap > kSleepGapMs) {
        // The machine slept or the UI was suspended: catch up.
        resync();
        flush();
        publish();
    } else if (!unsavedNoticeId_.empty()) {
        // Writes failed and nothing changed since: try again, so the notice goes once the
        // folder is writable again.
        persist();
        if (unsavedNoticeId_.empty()) publish();
    }
}

void WorkspaceStore::onStreamActivity() {
    if (stopped_ || sleepTimer_ == 0) return;
    // The thread is awake for the stream: make the check now when it is nearly due, and keep its
    // timer past the next keep-alive, so that it wakes the thread only when the stream falls
    // silent. Checks stay well under the sleep gap apart: a read comes at least every 17 s or
    // the timer fires.
    ports_.scheduler.cancel(sleepTimer_);
    sleepTimer_ = 0;
    if (ports_.scheduler.nowMs() - lastBeat_ >= kSleepCheckMs - kSleepCheckShareMs) sleepCheck();
    if (!stopped_ && sleepTimer_ == 0) scheduleSleepCheck(kSleepCheckMs + kSleepCheckShareMs);
}

Subscription WorkspaceStore::onChat(std::function<void(const nlohmann::json&)> listener) {
    return chatListeners_.add(std::move(listener));
}
Subscription WorkspaceStore::onNotification(std::function<void(const nlohmann::json&)> listener) {
    return notificationListeners_.add(std::move(listener));
}
Subscription WorkspaceStore::onTaskPresence(std::function<void(const nlohmann::json&)> listener) {
    return taskPresenceListeners_.add(std::move(listener));
}
Subscription WorkspaceStore::onWorkItems(std::function<void(const std::optional<std::string>&)> listener) {
    return workItemListeners_.add(std::move(listener));
}

} // namespace wrenfold
