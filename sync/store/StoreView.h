#pragma once

#include "ports/PlatformSignals.h"
#include "ports/Runtime.h"
#include "ports/Scheduler.h"
#include "sync/store/MinuteTicker.h"
#include "sync/store/StoreSnapshot.h"
#include "sync/store/WorkspaceStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wrenfold {

// A new store for one signed-in session: its items are named after the service address and
// the user, so each user of each service has a cache and an outbox of their own.
[[nodiscard]] std::unique_ptr<WorkspaceStore>
createWorkspaceStore(Runtime& runtime, const std::string& server, const std::string& userId,
                     std::function<std::optional<std::string>()> getToken);

// The calendar day of `nowMs` in the workspace's profile time zone, "UTC" while there is none.
[[nodiscard]] std::string viewToday(const StoreSnapshot& snapshot, std::int64_t nowMs);

// How a view follows the store: the current snapshot, "now" refreshed by the minute ticker and
// today's date from it. `onChange` runs after every publication and every tick, so the view
// redraws exactly when what it shows may have changed.
class StoreView {
public:
    StoreView(WorkspaceStore& store, Scheduler& scheduler, PlatformSignals* platform, std::function<void()> onChange);
    StoreView(const StoreView&) = delete;
    StoreView& operator=(const StoreView&) = delete;

    [[nodiscard]] SnapshotPtr snapshot() const { return store_.getSnapshot(); } // viewSnapshot
    [[nodiscard]] std::int64_t now() const { return ticker_.now(); }            // viewNow
    [[nodiscard]] std::string today() const { return viewToday(*snapshot(), now()); }

private:
    WorkspaceStore& store_;
    std::function<void()> onChange_;
    // The ticker subscribes first and restarts on each publication, so `now` is fresh when
    // `onChange` runs.
    MinuteTicker ticker_;
};

} // namespace wrenfold
