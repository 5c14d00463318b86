#include "sync/store/WorkspaceStore.h"

#include "core/PercentEncoding.h"
#include "sync/store/StoreEntryLists.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

// The store's loading: the bootstrap, the range of days in view, and merging what the service sends.
namespace wrenfold {

using store_entries::eraseWhere;
using store_entries::readEntries;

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
    bootstrapRequests_.push_back(
        api_.get("/api/v1/bootstrap", [this, alive, then = std::move(then)](const ApiResult& result) {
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
    // The same record again (as after every start from the cache) leaves the stored cache be.
    if (!bootstrap_ || bootstrap_->raw != record->raw) cacheDirty_ = true;
    bootstrap_ = std::move(record);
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
        [this, alive, range, sentAt](const ApiResult& result) {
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

} // namespace wrenfold
