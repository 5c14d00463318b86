#pragma once

#include "core/ApplyEntryCommand.h"
#include "core/EntryCommand.h"
#include "core/EntryState.h"
#include "core/TimeEntry.h"
#include "ports/Http.h"
#include "ports/KeyValueStorage.h"
#include "ports/Listeners.h"
#include "ports/PlatformSignals.h"
#include "ports/Scheduler.h"
#include "ports/SecureRandom.h"
#include "ports/Subscription.h"
#include "sync/ApiClient.h"
#include "sync/ChangeStream.h"
#include "sync/store/BootstrapRecord.h"
#include "sync/store/OutboxItem.h"
#include "sync/store/StoreCache.h"
#include "sync/store/StoreSnapshot.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace wrenfold {

// The answer of dispatch: accepted, or the text to show to the user.
struct [[nodiscard]] DispatchResult {
    bool ok = true;
    std::string message;

    static DispatchResult success() { return {}; }
    static DispatchResult failure(std::string why) { return {false, std::move(why)}; }
};

struct WorkspaceStoreConfig {
    ApiConfig api;
    // Names the storage items; empty falls back to the base URL.
    std::string storageKey;
};

// What the store takes from the outside world. Without storage it keeps everything in memory;
// without platform signals it installs no network or visibility watchers.
struct StorePorts {
    Http& http;
    Scheduler& scheduler;
    SecureRandom& random;
    KeyValueStorage* storage = nullptr;
    PlatformSignals* platform = nullptr;
};

// The single source of truth for one signed-in session: what the service confirmed, the
// commands it has not yet acknowledged, the connection status and the notices, published as an
// immutable snapshot. Changes are applied at once and sent in the background, one at a time.
// Everything runs on the event thread.
class WorkspaceStore {
public:
    static constexpr std::size_t kOutboxLimit = 500;
    static constexpr std::int64_t kLateCommandMs = 3000;
    static constexpr std::int64_t kFirstRetryMs = 1000;
    static constexpr std::int64_t kMaxRetryMs = 30000;
    static constexpr std::int64_t kNoticeLifetimeMs = 6000;
    static constexpr std::int64_t kSleepCheckMs = 15000;
    static constexpr std::int64_t kSleepGapMs = 45000;
    // A stream read this close to the next sleep check makes the check at once, so that the
    // check and the stream's 15 s keep-alive share one wake instead of two; each read also moves
    // the check's timer this far past the usual interval.
    static constexpr std::int64_t kSleepCheckShareMs = 2000;

    // Restores the cached workspace, entries and outbox and builds the first snapshot; sends
    // nothing.
    WorkspaceStore(StorePorts ports, WorkspaceStoreConfig config);
    ~WorkspaceStore();
    WorkspaceStore(const WorkspaceStore&) = delete;
    WorkspaceStore& operator=(const WorkspaceStore&) = delete;

    // `listener` is called after every new snapshot.
    Subscription subscribe(std::function<void()> listener);
    // The same object until the next change.
    [[nodiscard]] SnapshotPtr getSnapshot() const { return snapshot_; }
    // The server-corrected clock, epoch milliseconds.
    [[nodiscard]] std::int64_t now() const;

    // Loads the workspace, then (unless the service refused the session) opens the change
    // stream, installs the watchers and sends queued commands. A stopped store stays stopped.
    void start();
    void stop();
    // The days in view, both included; loads them.
    void setRange(std::string from, std::string to);
    // Reloads the days in view and the workspace record together.
    void resync();
    void dismissNotice(const std::string& id);

    Subscription onChat(std::function<void(const nlohmann::json&)> listener);
    Subscription onNotification(std::function<void(const nlohmann::json&)> listener);
    Subscription onTaskPresence(std::function<void(const nlohmann::json&)> listener);
    // Called with the changed work item's id, or with nothing for "reload everything".
    Subscription onWorkItems(std::function<void(const std::optional<std::string>&)> listener);

    // Checks the command against what the user sees, queues it, shows its effect and starts sending.
    DispatchResult dispatch(const nlohmann::json& command);
    // While held, every dispatch is refused with `reason` (also shown as a notice) and nothing is
    // queued: a workspace switch clears the outbox once the service agrees. None releases it.
    void holdDispatch(std::optional<std::string> reason);
    // A new entry id from the server-corrected clock, for start and create commands.
    [[nodiscard]] std::string newId();
    // The confirmed entries with every queued command replayed on top, each at its own time.
    [[nodiscard]] EntryState visibleState() const;
    // Sends queued commands now, if sending is allowed.
    void flush();
    // Removes the stored items and empties the entries, outbox and workspace record.
    void clearLocalData();

    // The individual loads and the merge, used by the paths above.
    void loadBootstrap(std::function<void()> then = {});
    void loadRange();
    // Takes entries the service sent; lower versions never replace higher ones, an
    // authoritative merge also takes equal ones. Entries of other users are dropped.
    void merge(const std::vector<TimeEntry>& entries, bool authoritative);

    // The screens' plain requests (such as the workspace switch) go through the store's client:
    // same service, token, time zone and clock.
    [[nodiscard]] ApiClient& api() { return api_; }
    [[nodiscard]] const std::string& clientId() const { return clientId_; }
    [[nodiscard]] const StoreKeys& storageKeys() const { return keys_; }
    [[nodiscard]] const std::deque<OutboxItem>& outbox() const { return queue_; }
    [[nodiscard]] const EntryState& confirmed() const { return confirmed_; }
    [[nodiscard]] std::int64_t retryDelayMs() const { return retryDelay_; }

private:
    struct Range {
        std::string from;
        std::string to;
    };

    [[nodiscard]] std::optional<CommandContext> context(std::int64_t atMs) const;
    // Rebuilds what changed and calls every snapshot listener.
    void publish();
    void setStatus(std::optional<bool> online, std::optional<bool> streamConnected);
    void handleLoadError(const ApiResult& result);
    bool mergeQuietly(const std::vector<TimeEntry>& entries, bool authoritative);
    void takeBootstrap(BootstrapPtr record);
    void persist();
    void restoreCache();
    void markConfirmedChanged();
    void markQueueChanged();

    void sendNext();
    void onCommandAnswer(const std::string& commandId, const ApiResult& result);
    void scheduleRetry();
    [[nodiscard]] std::string newNoticeId();
    void notify(NoticeKind kind, std::string text);
    // A notice that stays until the user dismisses it (or the store withdraws it).
    std::string postLastingNotice(std::string text);
    void withdrawNotice(const std::string& id);
    [[nodiscard]] bool confirmedSince(const std::string& id, std::uint64_t mark) const;

    void openStream();
    void onStreamEvent(const nlohmann::json& message);
    void installWatchers();
    void scheduleSleepCheck(std::int64_t delayMs = kSleepCheckMs);
    void sleepCheck();
    void onStreamActivity();

    StorePorts ports_;
    WorkspaceStoreConfig config_;
    ApiClient api_;
    StoreKeys keys_;
    std::string clientId_;

    EntryState confirmed_;
    BootstrapPtr bootstrap_;
    std::optional<Range> range_;
    bool online_ = true;
    bool streamConnected_ = false;
    std::vector<Notice> notices_;
    std::map<std::string, TimerId> noticeTimers_;
    bool authError_ = false;
    bool verified_ = false;
    bool started_ = false;
    bool stopped_ = false;
    std::optional<std::string> dispatchHeld_;

    std::deque<OutboxItem> queue_;
    bool flushing_ = false;
    TimerId retryTimer_ = 0;
    std::int64_t retryDelay_ = kFirstRetryMs;

    // The visible state of the last publication; stale once the confirmed entries or the
    // outbox changed other than by a dispatch, which hands over its own result.
    std::shared_ptr<const EntryState> visible_;
    std::optional<TimeEntry> visibleRunning_;
    bool visibleStale_ = true;
    // Which storage items differ from what was last written.
    bool queueDirty_ = false;
    bool cacheDirty_ = false;
    // The lasting notice shown while writes fail; kept (even when dismissed) until one succeeds.
    std::string unsavedNoticeId_;
    // Why a stored item could not be read at all; writing would destroy what may still be there.
    std::string unreadableItems_;

    // Counts confirmations by command answers and stream messages; a range answer leaves alone
    // every entry confirmed after its request was sent, since it may predate that change.
    std::uint64_t confirmations_ = 0;
    std::unordered_map<std::string, std::uint64_t> confirmedAt_;

    std::unique_ptr<ChangeStream> stream_;
    TimerId sleepTimer_ = 0;
    std::int64_t lastBeat_ = 0;
    std::vector<Subscription> watchers_;

    std::vector<ApiRequest> bootstrapRequests_; // a resync may overlap the first load
    ApiRequest rangeRequest_;                   // a newer range load replaces an older one
    ApiRequest commandRequest_;

    Listeners<> listeners_;
    Listeners<const nlohmann::json&> chatListeners_;
    Listeners<const nlohmann::json&> notificationListeners_;
    Listeners<const nlohmann::json&> taskPresenceListeners_;
    Listeners<const std::optional<std::string>&> workItemListeners_;
    SnapshotPtr snapshot_;
    // Callbacks that outlive the store find this expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace wrenfold
