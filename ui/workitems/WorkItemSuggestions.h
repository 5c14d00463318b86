#pragma once

#include "ui/workitems/WorkItem.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold {

inline constexpr std::size_t kMaxWorkItemSuggestions = 4;

// The search text as work items are matched against it: trimmed, lower-cased, without one
// leading "#".
[[nodiscard]] std::string workItemQuery(const std::string& text);

// At most four work items for what the user typed. Nothing typed: the user's own items, in
// progress first, then in review, then the rest, each group by position (none without a user
// id). Otherwise: the items whose "{number} {title}" (lower-cased) contains every word of the
// query, in list order.
[[nodiscard]] std::vector<WorkItem> suggestWorkItems(const std::vector<WorkItem>& items, const std::string& text,
                                                     const std::optional<std::string>& userId);

// The items of one project, or all of them when no project is chosen.
[[nodiscard]] std::vector<WorkItem> workItemsOfProject(const std::vector<WorkItem>& items,
                                                       const std::optional<std::string>& projectId);

} // namespace wrenfold
