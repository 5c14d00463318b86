#pragma once

#include "ports/Subscription.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold {

// A work item as the expense editor links it.
struct WorkItemChoice {
    std::string id;
    std::int64_t number = 0;
    std::string title;
    std::optional<std::string> projectId;
    friend bool operator==(const WorkItemChoice&, const WorkItemChoice&) = default;
};

// What the expense editor needs from the workspace's work-item list: the open work items, the
// suggestions for a query among some of them, and word when the list changes.
class ExpenseWorkItems {
public:
    virtual ~ExpenseWorkItems() = default;
    [[nodiscard]] virtual std::vector<WorkItemChoice> items() const = 0;
    // At most a handful of `among`, ranked for `query` (empty: the user's own first).
    [[nodiscard]] virtual std::vector<WorkItemChoice> suggestions(const std::vector<WorkItemChoice>& among,
                                                                  const std::string& query) const = 0;
    [[nodiscard]] virtual Subscription onChange(std::function<void()> changed) = 0;
};

} // namespace wrenfold
