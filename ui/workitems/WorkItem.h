#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold {

// One of the workspace's numbered tasks on the service, as far as linking uses it.
struct WorkItem {
    std::string id;
    std::int64_t number = 0;
    std::string title;
    std::string status;
    std::vector<std::string> assigneeIds;
    double position = 0;
    std::optional<std::string> projectId;

    friend bool operator==(const WorkItem&, const WorkItem&) = default;
};

// The work item a form or an editor is linked to: what it shows and what it sends.
struct LinkedWorkItem {
    std::string id;
    std::int64_t number = 0;
    std::string title;

    [[nodiscard]] static LinkedWorkItem of(const WorkItem& item) { return {item.id, item.number, item.title}; }
    friend bool operator==(const LinkedWorkItem&, const LinkedWorkItem&) = default;
};

// The open (not "done") work items of a `GET /api/v1/work-items` answer, in the answer's order.
// Items without an id, a whole number or a title cannot be shown or linked and are left out.
// None when the answer has no `items` list.
[[nodiscard]] std::optional<std::vector<WorkItem>> openWorkItems(const nlohmann::json& answer);

} // namespace wrenfold
