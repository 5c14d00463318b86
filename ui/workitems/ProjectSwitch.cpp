/*
 * Works out which project, task type and billable flag the picker should move to for a work item.
 * Missing or wrongly typed JSON fields do not throw: they count as a default or lead to no switch.
 */
#include "ui/workitems/ProjectSwitch.h"

namespace wrenfold {

namespace {

// `absent` also stands in for a value that is not a boolean: "archived": "yes" reads as not
// archived.
bool flag(const nlohmann::json& object, const char* name, bool absent) {
    const auto found = object.find(name);
    return found != object.end() && found->is_boolean() ? found->get<bool>() : absent;
}

bool textIs(const nlohmann::json& object, const char* name, const std::string& expected) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

// The result points into `bootstrap` and is good only while that stays unchanged.
const nlohmann::json* projectOf(const nlohmann::json& bootstrap, const std::string& id) {
    if (!bootstrap.is_object()) return nullptr;
    const auto projects = bootstrap.find("projects");
    if (projects == bootstrap.end() || !projects->is_array()) return nullptr;
    for (const auto& project : *projects) {
        if (project.is_object() && textIs(project, "id", id)) return &project;
    }
    return nullptr;
}

} // namespace

std::optional<PickerValue> projectSwitchFor(const WorkItem& item, const nlohmann::json& bootstrap,
                                            const std::optional<PickerValue>& current) {
    if (!item.projectId || item.projectId->empty()) return std::nullopt;
    if (current && current->projectId == *item.projectId) return std::nullopt;
    const auto* project = projectOf(bootstrap, *item.projectId);
    // The defaults differ on purpose of the result: a project with neither flag counts as
    // trackable.
    if (!project || flag(*project, "archived", false) || !flag(*project, "canTrack", true)) return std::nullopt;
    const auto assignments = project->find("tasks");
    if (assignments == project->end() || !assignments->is_array()) return std::nullopt;

    const nlohmann::json* chosen = nullptr;
    // The first usable assignment is the fallback; the loop then goes on looking for the current
    // task type. With tasks A, B, C and current B it stops at B; with current D it ends with A.
    for (const auto& assignment : *assignments) {
        if (!assignment.is_object() || !assignment.contains("taskId") || !assignment["taskId"].is_string()) continue;
        if (!chosen) chosen = &assignment;
        if (current && textIs(assignment, "taskId", current->taskId)) {
            chosen = &assignment;
            break;
        }
    }
    if (!chosen) return std::nullopt;
    return PickerValue{*item.projectId, chosen->at("taskId").get<std::string>(), flag(*chosen, "billable", false)};
}

} // namespace wrenfold
