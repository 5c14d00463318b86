#pragma once

#include "ports/Scheduler.h"
#include "ports/Subscription.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace wrenfold {

// What a work-item list needs of the signed-in workspace store: its plain request for the
// work items, its work-item notifications and its timers.
class WorkItemSource {
public:
    using Answer = std::optional<nlohmann::json>;

    virtual ~WorkItemSource() = default;
    // `GET /api/v1/work-items`; `done` gets the answer's body, or nothing when the request failed.
    // Dropping the returned handle drops the request: `done` is never called after that.
    [[nodiscard]] virtual Subscription fetchWorkItems(std::function<void(Answer)> done) = 0;
    // Called for every work-item notification of the store (stream messages and openings).
    [[nodiscard]] virtual Subscription onWorkItemsChanged(std::function<void()> changed) = 0;
    [[nodiscard]] virtual Scheduler& scheduler() = 0;
};

} // namespace wrenfold
