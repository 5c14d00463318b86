/*
 * Builds a store from the runtime's ports and lets a view follow it. The ticker drives onChange,
 * and the view reads the snapshot and the time back through the store and the ticker.
 */
#include "sync/store/StoreView.h"

#include "core/CalendarDay.h"

namespace wrenfold {

std::unique_ptr<WorkspaceStore> createWorkspaceStore(Runtime& runtime, const std::string& server,
                                                     const std::string& userId,
                                                     std::function<std::optional<std::string>()> getToken) {
    WorkspaceStoreConfig config;
    config.api.baseUrl = server;
    config.api.getToken = std::move(getToken);
    config.storageKey = server + "|" + userId;
    return std::make_unique<WorkspaceStore>(
        StorePorts{runtime.http, runtime.scheduler, runtime.random, &runtime.storage, &runtime.platform},
        std::move(config));
}

std::string viewToday(const StoreSnapshot& snapshot, std::int64_t nowMs) {
    // The zone decides the day: 22:30 UTC on the 14th is already the 15th in a zone two hours
    // ahead.
    return dateInZone(nowMs, snapshot.bootstrap ? snapshot.bootstrap->timezone : "UTC");
}

StoreView::StoreView(WorkspaceStore& store, Scheduler& scheduler, PlatformSignals* platform,
                     std::function<void()> onChange)
    : store_(store),
      onChange_(std::move(onChange)),
      ticker_(store, scheduler, platform, [this](std::int64_t) {
          if (onChange_) onChange_();
      }) {}

} // namespace wrenfold
