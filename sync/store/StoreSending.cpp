/*
 * Takes commands into the outbox, shows their effect at once and sends them to the service in
 * queue order. dispatch tries a command on the visible entries, appends it to queue_ and calls
 * flush, which sets flushing_ and starts sendNext. Each answer comes back to onCommandAnswer,
 * which either goes on to the next item or clears flushing_. A send that failed for want of an
 * answer leaves its item first, and scheduleRetry calls flush again later.
 */
#include "sync/store/WorkspaceStore.h"

#include "core/Identifiers.h"
#include "sync/store/StoreEntryLists.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>

// The store's outbox: dispatching commands, sending them one at a time, answers and retries.
namespace wrenfold {

using store_entries::readEntries;
using store_entries::runningCopy;

namespace {

constexpr const char* kTooManyChanges = "Too many unsynced changes. Reconnect to continue.";

} // namespace

DispatchResult WorkspaceStore::dispatch(const nlohmann::json& command) {
    if (dispatchHeld_) {
        notify(NoticeKind::Error, *dispatchHeld_);
        publish();
        return DispatchResult::failure(*dispatchHeld_);
    }
    // One clock reading serves both this check and the queued item, so a later replay can judge
    // the command at the same instant.
    const std::int64_t at = now();
    auto dispatchContext = context(at);
    if (!dispatchContext) return DispatchResult::failure("Not ready");
    // visible_ is dereferenced below and must reflect the current queue, or the command would be
    // judged against old entries.
    if (visibleStale_ || !visible_) publish();
    std::array<std::uint8_t, 16> bytes{};
    ports_.random.fill(bytes);
    OutboxItem item = makeOutboxItem(newEntryId(ports_.scheduler.nowMs(), bytes), command, at);
    auto result = applyEntryCommand(*visible_, item.decoded, *dispatchContext);
    if (!result.ok) return DispatchResult::failure(result.error ? result.error->message : "Invalid command");
    // Checked after the command itself, so an invalid command reports its own error even with 500
    // items waiting.
    if (queue_.size() >= kOutboxLimit) return DispatchResult::failure(kTooManyChanges);

    queue_.push_back(std::move(item));
    // Only the storage flag is set: marking visible_ stale would make publish replay the whole
    // queue.
    queueDirty_ = true;
    // The replay of the new queue ends exactly where this command's own application did.
    visible_ = std::make_shared<const EntryState>(std::move(result.state));
    visibleRunning_ = runningCopy(*visible_);
    persist();
    publish();
    flush();
    return DispatchResult::success();
}

void WorkspaceStore::holdDispatch(std::optional<std::string> reason) { dispatchHeld_ = std::move(reason); }

// flushing_ keeps a second caller from posting the front item again while its request is out.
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
    // Only a late command carries its own time: one created at 10000 goes without it at 13000 and
    // with it at 13001.
    if (now() - item.createdAt > kLateCommandMs) body["clientTime"] = item.createdAt;
    std::weak_ptr<int> alive = alive_;
    commandRequest_ = api_.post("/api/v1/commands", nlohmann::json(body),
                                [this, alive, commandId = item.commandId](const ApiResult& result) {
                                    if (alive.expired()) return;
                                    onCommandAnswer(commandId, result);
                                });
}

void WorkspaceStore::onCommandAnswer(const std::string& commandId, const ApiResult& result) {
    // The item is gone when the outbox was emptied meanwhile (cleared, or another workspace).
    const bool stillFirst = !queue_.empty() && queue_.front().commandId == commandId;
    // An answer for an item that is no longer first must not remove another command.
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
        // A success ends the backoff, so the next failure waits 1000 ms again.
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
        // A refusal is final: keeping the item would block every command behind it.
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

// At most one timer runs. The waits double up to the cap: 1000, 2000, 4000, 8000, 16000, then
// 30000 ms.
void WorkspaceStore::scheduleRetry() {
    if (retryTimer_ != 0 || stopped_) return;
    std::weak_ptr<int> alive = alive_;
    retryTimer_ = ports_.scheduler.schedule(retryDelay_, [this, alive] {
        if (alive.expired()) return;
        // Cleared before flush, so that a failure of this attempt can schedule the next one.
        retryTimer_ = 0;
        flush();
    });
    retryDelay_ = std::min(retryDelay_ * 2, kMaxRetryMs);
}

} // namespace wrenfold
