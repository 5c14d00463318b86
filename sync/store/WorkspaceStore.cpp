/*
 * Sets up and tears down the store and turns its state into the snapshots that listeners read.
 * publish replays the queue over the confirmed entries when visible_ is stale, builds a new
 * StoreSnapshot and then calls the listeners. Code that changes the entries or the queue has to
 * mark visible_ stale or replace it, or the next snapshot shows old entries.
 */
#include "sync/store/WorkspaceStore.h"

#include "core/Identifiers.h"
#include "sync/ChangeStream.h"
#include "sync/store/Notice.h"
#include "sync/store/StoreEntryLists.h"

#include <array>
#include <cstdint>
#include <utility>

namespace wrenfold {

using store_entries::runningCopy;

WorkspaceStore::WorkspaceStore(StorePorts ports, WorkspaceStoreConfig config)
    : ports_(ports),
      config_(std::move(config)),
      api_(ports.http, ports.scheduler, config_.api),
      keys_(storeKeys(config_.storageKey, config_.api.baseUrl)) {
    std::array<std::uint8_t, 16> bytes{};
    ports_.random.fill(bytes);
    clientId_ = newClientId(bytes);
    lastBeat_ = ports_.scheduler.nowMs();
    restoreCache();
    // Gives snapshot_ a value before the constructor returns, so getSnapshot is not null even
    // before start.
    publish();
}

WorkspaceStore::~WorkspaceStore() {
    stream_.reset(); // ends the stream without calling back into a store being destroyed
    stop();
}

Subscription WorkspaceStore::subscribe(std::function<void()> listener) { return listeners_.add(std::move(listener)); }

std::int64_t WorkspaceStore::now() const { return api_.clock().now(); }

std::string WorkspaceStore::newId() {
    std::array<std::uint8_t, 16> bytes{};
    ports_.random.fill(bytes);
    return newEntryId(now(), bytes);
}

// ---- snapshot -------------------------------------------------------------------------------

std::optional<CommandContext> WorkspaceStore::context(std::int64_t atMs) const {
    // Without a workspace record there is no user or time zone to apply a command with; dispatch
    // then answers "Not ready".
    if (!bootstrap_) return std::nullopt;
    CommandContext context;
    context.nowMs = atMs;
    context.userId = bootstrap_->userId.value_or("");
    context.workspaceId = bootstrap_->workspaceId.value_or("");
    context.timezone = bootstrap_->timezone;
    return context;
}

EntryState WorkspaceStore::visibleState() const {
    // Works on a copy, so confirmed_ keeps only what was confirmed while the queue is replayed in
    // order.
    EntryState state = confirmed_;
    for (const auto& item : queue_) {
        auto itemContext = context(item.createdAt);
        if (!itemContext) break;
        // A command the confirmed entries have moved past fails and is skipped (the failure hands
        // the state back untouched); it stays queued and the service judges it.
        auto result = applyEntryCommand(std::move(state), item.decoded, *itemContext);
        state = std::move(result.state);
    }
    return state;
}

void WorkspaceStore::publish() {
    // Status and notice changes skip the replay and share the same entries object with the
    // previous snapshot.
    if (visibleStale_ || !visible_) {
        visible_ = std::make_shared<const EntryState>(visibleState());
        visibleRunning_ = runningCopy(*visible_);
        visibleStale_ = false;
    }
    auto snapshot = std::make_shared<StoreSnapshot>();
    snapshot->ready = bootstrap_ != nullptr;
    snapshot->authError = authError_;
    snapshot->bootstrap = bootstrap_;
    snapshot->entries = visible_;
    snapshot->running = visibleRunning_;
    snapshot->status = StoreStatus{online_, streamConnected_, queue_.size()};
    snapshot->notices = notices_;
    // Replaced before the listeners run, so a listener that calls getSnapshot gets the new one.
    snapshot_ = std::move(snapshot);
    listeners_.notify();
}

// An empty argument leaves that flag as it is, and equal values publish nothing.
void WorkspaceStore::setStatus(std::optional<bool> online, std::optional<bool> streamConnected) {
    bool changed = false;
    if (online && *online != online_) {
        online_ = *online;
        changed = true;
    }
    if (streamConnected && *streamConnected != streamConnected_) {
        streamConnected_ = *streamConnected;
        changed = true;
    }
    if (changed) publish();
}

} // namespace wrenfold
