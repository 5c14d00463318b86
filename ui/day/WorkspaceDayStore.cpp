/*
 * Adapts the workspace store to the day view by holding one snapshot and replacing it on each
 * reported change.
 */
#include "ui/day/WorkspaceDayStore.h"

namespace wrenfold {

WorkspaceDayStore::WorkspaceDayStore(WorkspaceStore& store, Scheduler& scheduler, PlatformSignals* platform)
    : store_(store),
      scheduler_(scheduler),
      held_(store.getSnapshot()),
      expenseRequests_(store.api()),
      expenses_{expenseRequests_, scheduler, platform, nullptr, &workItems_},
      view_(store, scheduler, platform, [this] { changed(); }) {}

void WorkspaceDayStore::changed() {
    // Replaced before notifying, so listeners read the new snapshot. References from bootstrap()
    // and entries() may end here.
    held_ = store_.getSnapshot();
    listeners_.notify();
}

DispatchAnswer WorkspaceDayStore::dispatch(const nlohmann::json& command) {
    const auto result = store_.dispatch(command);
    return {result.ok, result.message};
}

const nlohmann::json& WorkspaceDayStore::bootstrap() const {
    // Static, so the returned reference stays valid when the snapshot has no bootstrap.
    static const nlohmann::json none;
    return held_->bootstrap ? held_->bootstrap->raw : none;
}

const EntryState& WorkspaceDayStore::entries() const {
    static const EntryState none;
    return held_->entries ? *held_->entries : none;
}

// Positive when the store's clock is ahead: 1500 ms against 1000 ms gives 500.
double WorkspaceDayStore::clockOffsetMs() const { return static_cast<double>(store_.now() - scheduler_.nowMs()); }

Subscription WorkspaceDayStore::subscribe(std::function<void()> onChange) {
    return listeners_.add(std::move(onChange));
}

} // namespace wrenfold
