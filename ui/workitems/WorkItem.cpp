/*
 * Reads work items from the service's JSON answer and keeps the open ones. An item with a bad
 * required field is dropped by itself, while a bad optional field just keeps its default. An
 * answer of the wrong shape gives nullopt, which callers can tell from a valid but empty list.
 */
#include "ui/workitems/WorkItem.h"

#include <cmath>

namespace wrenfold {

namespace {

std::optional<WorkItem> workItemFrom(const nlohmann::json& raw) {
    if (!raw.is_object()) return std::nullopt;
    const auto id = raw.find("id");
    const auto number = raw.find("number");
    const auto title = raw.find("title");
    if (id == raw.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
    // A number written as 12.0 is parsed as floating point and so fails this test.
    if (number == raw.end() || !number->is_number_integer()) return std::nullopt;
    // Unlike the id, the title may be empty.
    if (title == raw.end() || !title->is_string()) return std::nullopt;

    WorkItem item;
    item.id = id->get<std::string>();
    item.number = number->get<std::int64_t>();
    item.title = title->get<std::string>();
    if (const auto status = raw.find("status"); status != raw.end() && status->is_string()) {
        item.status = status->get<std::string>();
    }
    if (const auto assignees = raw.find("assigneeIds"); assignees != raw.end() && assignees->is_array()) {
        for (const auto& assignee : *assignees) {
            if (assignee.is_string()) item.assigneeIds.push_back(assignee.get<std::string>());
        }
    }
    // A missing or unreadable position sorts last rather than first.
    item.position = HUGE_VAL;
    if (const auto position = raw.find("position"); position != raw.end() && position->is_number()) {
        const double value = position->get<double>();
        // Only finite values replace the default; a NaN would break the strict ordering that
        // sorting by position relies on.
        if (std::isfinite(value)) item.position = value;
    }
    // A null projectId is not a string, so the item stays without a project.
    if (const auto project = raw.find("projectId"); project != raw.end() && project->is_string()) {
        item.projectId = project->get<std::string>();
    }
    return item;
}

} // namespace

std::optional<std::vector<WorkItem>> openWorkItems(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    const auto items = answer.find("items");
    if (items == answer.end() || !items->is_array()) return std::nullopt;
    std::vector<WorkItem> open;
    open.reserve(items->size());
    for (const auto& raw : *items) {
        auto item = workItemFrom(raw);
        // An item without a readable status has an empty one and therefore counts as open.
        if (item && item->status != "done") open.push_back(std::move(*item));
    }
    return open;
}

} // namespace wrenfold
