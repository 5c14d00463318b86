#include "sync/store/WorkspaceStore.h"

#include "core/Identifiers.h"
#include "sync/ChangeStream.h"
#include "sync/store/Notice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>
#include <utility>

namespace wrenfold {

namespace {

constexpr const char* kTooManyChanges = "Too many unsynced changes. Reconnect to continue.";
constexpr const char* kCannotSave = "Changes can't be saved on this computer: ";
constexpr const char* kCannotRead = "Local data could not be read: ";

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// Every entry of a list the service sent, or null when one of them cannot be read: a malformed
// answer changes nothing.
std::optional<std::vector<TimeEntry>> readEntries(const nlohmann::json& list) {
    std::vector<TimeEntry> entries;
    if (list.is_null()) return entries;
    if (!list.is_array()) return std::nullopt;
    entries.reserve(list.size());
    for (const auto& value : list) {
        auto entry = timeEntryFromJson(value);
        if (!entry.ok()) return std::nullopt;
        entries.push_back(std::move(entry).value());
    }
    return entries;
}

std::optional<TimeEntry> runningCopy(const EntryState& state) {
    const TimeEntry* running = runningEntry(state);
    return running ? std::optional<TimeEntry>(*running) : std::nullopt;
}

// Removes the entries that `drop` picks, keeping the order of the rest; true when any went.
template <typename Predicate> bool eraseWhere(EntryState& state, Predicate drop) {
    EntryState kept;
    bool dropped = false;
    for (const auto& entry : state.entries()) {
        if (drop(entry)) {
            dropped = true;
        } else {
            kept.put(state.share(entry.id));
        }
    }
    if (dropped) state = std::move(kept);
    return dropped;
}

} // namespace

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

// ---- loading ------------------------------------------------------------------------------

void WorkspaceStore::start() {
    if (started_ || stopped_) return;
    started_ = true;
    loadBootstrap([this] {
        if (authError_ || stopped_) return;
        openStream();
        installWatchers();
        flush();
    });
}

void WorkspaceStore::stop() {
    if (stopped_) return;
    stopped_ = true;
    if (auto stream = std::move(stream_)) stream->close();
    // Answers still on their way would otherwise be applied and written after the store ended,
    // over items that the next store (or a clearing) owns.
    bootstrapRequests_.clear();
    rangeRequest_ = ApiRequest();
    commandRequest_ = ApiRequest();
    flushing_ = false;
    ports_.scheduler.cancel(retryTimer_);
    retryTimer_ = 0;
    ports_.scheduler.cancel(sleepTimer_);
    sleepTimer_ = 0;
    for (const auto& [id, timer] : noticeTimers_) ports_.scheduler.cancel(timer);
    noticeTimers_.clear();
    watchers_.clear();
}

void WorkspaceStore::setRange(std::string from, std::string to) {
    range_ = Range{std::move(from), std::move(to)};
    loadRange();
}

void WorkspaceStore::resync() {
    loadRange();
    loadBootstrap();
}

void WorkspaceStore::loadBootstrap(std::function<void()> then) {
    if (stopped_) return;
    std::erase_if(bootstrapRequests_, [](const ApiRequest& request) { return !request.active(); });
    std::weak_ptr<int> alive = alive_;
    bootstrapRequests_.push_back(api_.get("/api/v1/bootstrap", [this, alive, then = std::move(then)](ApiResult result) {
        if (alive.expired() || result.cancelled()) return;
        BootstrapPtr record = result.ok() ? makeBootstrapRecord(result.body()) : nullptr;
        if (record) {
            takeBootstrap(std::move(record));
        } else if (!result.ok()) {
            handleLoadError(result);
        }
        persist();
        publish();
        if (then) then();
    }));
}

void WorkspaceStore::takeBootstrap(BootstrapPtr record) {
    if (bootstrap_ && record->belongsElsewhere(*bootstrap_)) {
        // Another user or workspace: what is held belongs to it and is dropped unsent.
        if (!confirmed_.empty()) {
            confirmed_ = EntryState{};
            markConfirmedChanged();
        }
        if (!queue_.empty()) {
            queue_.clear();
            markQueueChanged();
        }
    }
    bootstrap_ = std::move(record);
    cacheDirty_ = true;
    visibleStale_ = true; // the replay's context comes from the record
    verified_ = true;
    authError_ = false;
    setStatus(true, std::nullopt);
    if (!queue_.empty()) flush();
}

void WorkspaceStore::loadRange() {
    if (stopped_ || !range_ || (bootstrap_ && bootstrap_->isGuest())) return;
    const Range range = *range_;
    const std::uint64_t sentAt = confirmations_;
    std::weak_ptr<int> alive = alive_;
    rangeRequest_ = api_.get(
        "/api/v1/time-entries?from=" + percentEncode(range.from) + "&to=" + percentEncode(range.to),
        [this, alive, range, sentAt](ApiResult result) {
            if (alive.expired() || result.cancelled()) return;
            if (!result.ok()) {
                handleLoadError(result);
                return;
            }
            const auto& body = result.body();
            if (!body.is_object()) return;
            auto listed = readEntries(body.value("entries", nlohmann::json()));
            std::optional<TimeEntry> running;
            if (auto found = body.find("running"); found != body.end() && !found->is_null()) {
                auto entry = timeEntryFromJson(*found);
                if (!entry.ok()) return;
                running = std::move(entry).value();
            }
            if (!listed) return;

            std::unordered_set<std::string> ids;
            for (const auto& entry : *listed) ids.insert(entry.id);
            const bool changedByRemoval = eraseWhere(confirmed_, [&](const TimeEntry& entry) {
                if (ids.contains(entry.id) || confirmedSince(entry.id, sentAt)) return false;
                // Gone from the service, or moved out of these days.
                if (entry.spentDate >= range.from && entry.spentDate <= range.to && !entry.deletedAt) return true;
                // Its timer no longer runs on the service.
                return entry.timerStartedAt && !(running && running->id == entry.id);
            });
            if (running) listed->push_back(std::move(*running));
            const bool changedByMerge = mergeQuietly(*listed, true);
            // Only one range request is under way at a time: later ones were sent after this.
            std::erase_if(confirmedAt_, [&](const auto& confirmation) { return confirmation.second <= sentAt; });
            if (changedByRemoval) markConfirmedChanged();
            if (changedByRemoval || changedByMerge) {
                persist();
                publish();
            }
            setStatus(true, std::nullopt);
        });
}

void WorkspaceStore::handleLoadError(const ApiResult& result) {
    if (result.status() == 401) {
        authError_ = true;
        publish();
    } else if (result.networkError()) {
        setStatus(false, std::nullopt);
    }
}

void WorkspaceStore::merge(const std::vector<TimeEntry>& entries, bool authoritative) {
    if (mergeQuietly(entries, authoritative)) {
        persist();
        publish();
    }
}

bool WorkspaceStore::confirmedSince(const std::string& id, std::uint64_t mark) const {
    auto found = confirmedAt_.find(id);
    return found != confirmedAt_.end() && found->second > mark;
}

bool WorkspaceStore::mergeQuietly(const std::vector<TimeEntry>& entries, bool authoritative) {
    bool changed = false;
    for (const auto& entry : entries) {
        if (bootstrap_ && bootstrap_->userId && entry.userId != *bootstrap_->userId) {
            changed = confirmed_.erase(entry.id) || changed;
            continue;
        }
        if (!authoritative) confirmedAt_[entry.id] = ++confirmations_;
        const TimeEntry* held = confirmed_.find(entry.id);
        if (!held || entry.version > held->version || (authoritative && entry.version == held->version)) {
            if (held && *held == entry) continue;
            confirmed_.put(entry);
            changed = true;
        }
    }
    if (changed) markConfirmedChanged();
    return changed;
}

// ---- snapshot -------------------------------------------------------------------------------

std::optional<CommandContext> WorkspaceStore::context(std::int64_t atMs) const {
    if (!bootstrap_) return std::nullopt;
    CommandContext context;
    context.nowMs = atMs;
    context.userId = bootstrap_->userId.value_or("");
    context.workspaceId = bootstrap_->workspaceId.value_or("");
    context.timezone = bootstrap_->timezone;
    return context;
}

EntryState WorkspaceStore::visibleState() const {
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
    snapshot_ = std::move(snapshot);
    listeners_.notify();
}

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

void WorkspaceStore::dismissNotice(const std::string& id) {
    auto timer = noticeTimers_.find(id);
    if (timer != noticeTimers_.end()) {
        ports_.scheduler.cancel(timer->second);
        noticeTimers_.erase(timer);
    }
    if (std::erase_if(notices_, [&](const Notice& notice) { return notice.id == id; }) > 0) publish();
}

// ---- outbox ---------------------------------------------------------------------------------

DispatchResult WorkspaceStore::dispatch(const nlohmann::json& command) {
    const std::int64_t at = now();
    auto dispatchContext = context(at);
    if (!dispatchContext) return DispatchResult::failure("Not ready");
    if (visibleStale_ || !visible_) publish();
    std::array<std::uint8_t, 16> bytes{};
    ports_.random.fill(bytes);
    OutboxItem item = makeOutboxItem(newEntryId(ports_.scheduler.nowMs(), bytes), command, at);
    auto result = applyEntryCommand(*visible_, item.decoded, *dispatchContext);
    if (!result.ok) return DispatchResult::failure(result.error ? result.error->message : "Invalid command");
    if (queue_.size() >= kOutboxLimit) return DispatchResult::failure(kTooManyChanges);

    queue_.push_back(std::move(item));
    queueDirty_ = true;
    // The replay of the new queue ends exactly where this command's own application did.
    visible_ = std::make_shared<const EntryState>(std::move(result.state));
    visibleRunning_ = runningCopy(*visible_);
    persist();
    publish();
    flush();
    return DispatchResult::success();
}

void WorkspaceStore::flush() {
    if (flushing_ || authError_ || !verified_ || stopped_) return;
    flushing_ = true;
    sendNext();
}

void WorkspaceStore::sendNext() {
    if (queue_.empty() || stopped_ || authError_) {
        flushing_ = false;
        return;
    }
    const OutboxItem& item = queue_.front();
    nlohmann::ordered_json body;
    body["commandId"] = item.commandId;
    body["command"] = item.command;
    if (now() - item.createdAt > kLateCommandMs) body["clientTime"] = item.createdAt;
    std::weak_ptr<int> alive = alive_;
    commandRequest_ = api_.post("/api/v1/commands", nlohmann::json(body),
                                [this, alive, commandId = item.commandId](ApiResult result) {
                                    if (alive.expired()) return;
                                    onCommandAnswer(commandId, result);
                                });
}

void WorkspaceStore::onCommandAnswer(const std::string& commandId, const ApiResult& result) {
    // The item is gone when the outbox was emptied meanwhile (cleared, or another workspace).
    const bool stillFirst = !queue_.empty() && queue_.front().commandId == commandId;
    auto dropFirst = [&] {
        if (!stillFirst) return;
        queue_.pop_front();
        markQueueChanged();
    };
    bool keepGoing = false;
    if (result.cancelled()) {
        // Nothing to learn; the item stays first.
    } else if (result.ok()) {
        dropFirst();
        const auto& body = result.body();
        bool unreadable = result.bodyUnreadable();
        if (stillFirst && body.is_object()) {
            if (auto entries = readEntries(body.value("entries", nlohmann::json())); entries) {
                mergeQuietly(*entries, false);
            } else {
                unreadable = true;
            }
        }
        // The command is done, but what it changed is unknown: ask for the service's copy, as
        // the stream does with details it cannot read.
        if (stillFirst && unreadable) resync();
        retryDelay_ = kFirstRetryMs;
        setStatus(true, std::nullopt);
        keepGoing = true;
    } else if (result.networkError() || result.bodyReadError() || result.status() >= 500) {
        // Only a missing answer means offline; a body cut short still came from the service.
        setStatus(!result.networkError(), std::nullopt);
        scheduleRetry();
    } else if (result.status() == 401) {
        authError_ = true;
    } else {
        const ApiError& error = *result.apiError();
        dropFirst();
        if (error.problem.is_object()) {
            if (auto found = error.problem.find("entry"); found != error.problem.end()) {
                if (auto entry = timeEntryFromJson(*found); entry.ok()) mergeQuietly({std::move(entry).value()}, false);
            }
        }
        notify(noticeKindFor(error.status), noticeText(error.status, error.problem));
        loadRange();
        keepGoing = true;
    }
    persist();
    publish();
    if (keepGoing) {
        sendNext();
    } else {
        flushing_ = false;
    }
}

void WorkspaceStore::scheduleRetry() {
    if (retryTimer_ != 0 || stopped_) return;
    std::weak_ptr<int> alive = alive_;
    retryTimer_ = ports_.scheduler.schedule(retryDelay_, [this, alive] {
        if (alive.expired()) return;
        retryTimer_ = 0;
        flush();
    });
    retryDelay_ = std::min(retryDelay_ * 2, kMaxRetryMs);
}

std::string WorkspaceStore::newNoticeId() {
    std::array<std::uint8_t, 16> bytes{};
    ports_.random.fill(bytes);
    return newEntryId(ports_.scheduler.nowMs(), bytes);
}

void WorkspaceStore::notify(NoticeKind kind, std::string text) {
    const std::string id = newNoticeId();
    notices_.push_back(Notice{id, kind, std::move(text)});
    noticeTimers_[id] = ports_.scheduler.schedule(kNoticeLifetimeMs, [this, id] {
        noticeTimers_.erase(id);
        if (std::erase_if(notices_, [&](const Notice& held) { return held.id == id; }) > 0) publish();
    });
}

std::string WorkspaceStore::postLastingNotice(std::string text) {
    notices_.push_back(Notice{newNoticeId(), NoticeKind::Error, std::move(text)});
    return notices_.back().id;
}

void WorkspaceStore::withdrawNotice(const std::string& id) {
    std::erase_if(notices_, [&](const Notice& held) { return held.id == id; });
}

// ---- persistence ----------------------------------------------------------------------------

void WorkspaceStore::markConfirmedChanged() {
    cacheDirty_ = true;
    visibleStale_ = true;
}

void WorkspaceStore::markQueueChanged() {
    queueDirty_ = true;
    visibleStale_ = true;
}

void WorkspaceStore::persist() {
    if (!ports_.storage || (!queueDirty_ && !cacheDirty_)) return;
    StorageWrite written = StorageWrite::failure(unreadableItems_);
    if (unreadableItems_.empty()) {
        // Only what changed is written, both items in one transaction, so that a crash never
        // leaves a cache with a change whose command is still queued, or the reverse.
        std::vector<StorageChange> changes;
        if (queueDirty_) changes.push_back({keys_.queue, queueText(queue_)});
        if (cacheDirty_) changes.push_back({keys_.cache, cacheText(bootstrap_.get(), confirmed_)});
        written = ports_.storage->writeBatch(changes);
    }
    if (written.ok) {
        queueDirty_ = false;
        cacheDirty_ = false;
        if (!unsavedNoticeId_.empty()) withdrawNotice(std::exchange(unsavedNoticeId_, {}));
    } else if (unsavedNoticeId_.empty()) {
        // Memory stays valid and sending goes on; what fails stays due for the next write. The
        // user must know that a crash now would lose these changes.
        unsavedNoticeId_ = postLastingNotice(kCannotSave + written.error);
    }
}

void WorkspaceStore::restoreCache() {
    if (!ports_.storage) return;
    // What is read is rewritten in this program's own form by the first write.
    queueDirty_ = true;
    cacheDirty_ = true;
    std::string unreadable;
    auto readItem = [&](const std::string& key) {
        StorageRead item = ports_.storage->read(key);
        if (item.failed()) {
            // A storage that put its damaged file aside answers from the fresh one now.
            item = ports_.storage->read(key);
            if (unreadable.empty()) unreadable = item.failed() ? item.error : std::string();
        }
        return item;
    };
    const StorageRead queueItem = readItem(keys_.queue);
    const StorageRead cacheItem = readItem(keys_.cache);
    if (!unreadable.empty()) unreadableItems_ = "local data could not be read (" + unreadable + ")";
    std::string damage = ports_.storage->damageReport();
    if (damage.empty()) damage = unreadable;

    bool outboxReadable = true;
    if (queueItem.value) {
        if (auto queue = parseQueue(*queueItem.value)) {
            queue_ = std::move(queue->items);
            for (std::size_t i = 0; i < queue->unreadable; ++i) postLastingNotice(kChangeNotSaved);
        } else {
            // An unreadable outbox: start empty and load the service's copy afresh.
            outboxReadable = false;
            postLastingNotice(kChangeNotSaved);
        }
    }
    if (outboxReadable && cacheItem.value) {
        if (auto cached = parseCache(*cacheItem.value)) {
            bootstrap_ = std::move(cached->bootstrap);
            confirmed_ = std::move(cached->confirmed);
        }
    }
    if (!damage.empty()) {
        const std::string kept = queue_.empty()       ? std::string("No unsent changes could be recovered.")
                                 : queue_.size() == 1 ? std::string("1 unsent change was kept.")
                                                      : std::to_string(queue_.size()) + " unsent changes were kept.";
        postLastingNotice(kCannotRead + damage + ". " + kept);
    }
}

void WorkspaceStore::clearLocalData() {
    if (ports_.storage) {
        // A failed removal is made good by the next write, which stores the emptied state.
        const bool removed = ports_.storage->writeBatch({{keys_.queue, std::nullopt}, {keys_.cache, std::nullopt}}).ok;
        queueDirty_ = !removed;
        cacheDirty_ = !removed;
        if (removed) unreadableItems_.clear();
    }
    confirmed_ = EntryState{};
    confirmedAt_.clear();
    queue_.clear();
    bootstrap_ = nullptr;
    visibleStale_ = true;
    publish();
}

// ---- stream and watchers --------------------------------------------------------------------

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

void WorkspaceStore::scheduleSleepCheck() {
    sleepTimer_ = ports_.scheduler.schedule(kSleepCheckMs, [this] {
        sleepTimer_ = 0;
        const std::int64_t beat = ports_.scheduler.nowMs();
        if (beat - lastBeat_ > kSleepGapMs) {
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
        lastBeat_ = beat;
        if (!stopped_) scheduleSleepCheck();
    });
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
