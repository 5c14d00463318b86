#include "sync/store/WorkspaceStore.h"

#include "sync/store/Notice.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The store's persistence: writing the cache and outbox, and restoring them at start.
namespace wrenfold {

namespace {

constexpr const char* kCannotSave = "Changes can't be saved on this computer: ";
constexpr const char* kCannotRead = "Local data could not be read: ";

} // namespace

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
    // An item that read whole already mirrors what is held, so the first write after a start
    // leaves it be; one that is missing, damaged or partly unreadable is written afresh.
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
            queueDirty_ = queue->unreadable > 0;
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
            cacheDirty_ = cached->unreadable > 0;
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

} // namespace wrenfold
