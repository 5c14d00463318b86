#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace wrenfold {

// What a project picker shows and reports.
struct PickerValue {
    std::string projectId;
    std::string taskId; // empty in projects-only mode
    bool billable = true;

    friend bool operator==(const PickerValue&, const PickerValue&) = default;
};

// One trackable project-and-task pair (or, in projects-only mode, one project).
struct PickerOption {
    std::string key;
    std::string projectId;
    std::string taskId;
    bool billable = true;
    std::string searchLabel;
    std::string projectName;
    std::string taskName;
    std::string clientName;
    std::string color;
    // The pairs whose recency ranks this option: one pair, or every pair of a project.
    std::vector<std::string> pairKeys;

    [[nodiscard]] PickerValue value() const { return {projectId, taskId, billable}; }
    friend bool operator==(const PickerOption&, const PickerOption&) = default;
    // Project, task and client names, the non-empty ones joined by " · ".
    [[nodiscard]] std::string tooltip() const;
};

// Trackable options of a bootstrap record, sorted by client, project and task name with the
// collation of `locale` (an ICU locale name; empty means the system's).
[[nodiscard]] std::vector<PickerOption> buildPickerOptions(const nlohmann::json& bootstrap, bool projectsOnly,
                                                           const std::string& locale = {});

// The option a value stands for: the same project and, outside projects-only mode, the same task.
[[nodiscard]] std::optional<std::size_t> findPickerOption(const std::vector<PickerOption>& options,
                                                          const PickerValue& value, bool projectsOnly);

} // namespace wrenfold
