#include "ui/entry/PickerOption.h"

#include "core/RecencyScores.h"
#include "ui/entry/TextFold.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace wrenfold {

namespace {

std::string textMember(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

bool boolMember(const nlohmann::json& object, const char* name, bool absent) {
    if (!object.is_object()) return absent;
    const auto it = object.find(name);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : absent;
}

const nlohmann::json& listMember(const nlohmann::json& object, const char* name) {
    static const nlohmann::json empty = nlohmann::json::array();
    if (!object.is_object()) return empty;
    const auto it = object.find(name);
    return it != object.end() && it->is_array() ? *it : empty;
}

std::string joinLabel(std::initializer_list<const std::string*> parts) {
    std::string out;
    for (const auto* part : parts) {
        if (!out.empty()) out += ' ';
        out += *part;
    }
    return foldCase(out);
}

// Client, then project, then task; each compared with the locale's collation.
class OptionOrder {
public:
    explicit OptionOrder(const std::string& locale) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
        collator_.reset(icu::Collator::createInstance(where, status));
        if (U_FAILURE(status)) collator_.reset();
    }

    bool operator()(const PickerOption& a, const PickerOption& b) const {
        if (const int c = compare(a.clientName, b.clientName); c != 0) return c < 0;
        if (const int c = compare(a.projectName, b.projectName); c != 0) return c < 0;
        return compare(a.taskName, b.taskName) < 0;
    }

private:
    int compare(const std::string& a, const std::string& b) const {
        if (!collator_) return a.compare(b);
        UErrorCode status = U_ZERO_ERROR;
        const auto r = collator_->compareUTF8(a, b, status);
        if (U_FAILURE(status)) return a.compare(b);
        return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }

    std::shared_ptr<icu::Collator> collator_;
};

} // namespace

std::string PickerOption::tooltip() const {
    std::string out;
    for (const auto* part : {&projectName, &taskName, &clientName}) {
        if (part->empty()) continue;
        if (!out.empty()) out += " · ";
        out += *part;
    }
    return out;
}

std::vector<PickerOption> buildPickerOptions(const nlohmann::json& bootstrap, bool projectsOnly,
                                             const std::string& locale) {
    std::unordered_map<std::string, const nlohmann::json*> taskTypes;
    for (const auto& task : listMember(bootstrap, "tasks")) {
        const auto id = textMember(task, "id");
        if (!id.empty()) taskTypes.emplace(id, &task);
    }

    std::vector<PickerOption> pairs;
    for (const auto& project : listMember(bootstrap, "projects")) {
        if (boolMember(project, "archived", false) || !boolMember(project, "canTrack", true)) continue;
        const auto projectId = textMember(project, "id");
        if (projectId.empty()) continue;
        for (const auto& assignment : listMember(project, "tasks")) {
            const auto taskId = textMember(assignment, "taskId");
            const auto found = taskTypes.find(taskId);
            if (found == taskTypes.end() || boolMember(*found->second, "archived", false)) continue;
            PickerOption option;
            option.projectId = projectId;
            option.taskId = taskId;
            option.key = pairKey(projectId, taskId);
            option.pairKeys = {option.key};
            option.billable = boolMember(assignment, "billable", false);
            option.projectName = textMember(project, "name");
            option.taskName = textMember(*found->second, "name");
            option.clientName = textMember(project, "clientName");
            option.color = textMember(project, "color");
            option.searchLabel = joinLabel({&option.clientName, &option.projectName, &option.taskName});
            pairs.push_back(std::move(option));
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(), OptionOrder(locale));
    if (!projectsOnly) return pairs;

    // One option per project, at the place of its first pair, ranked by all of its pairs.
    std::vector<PickerOption> projects;
    std::unordered_map<std::string, std::size_t> placeOf;
    std::unordered_map<std::string, bool> billableOf;
    for (const auto& project : listMember(bootstrap, "projects")) {
        billableOf[textMember(project, "id")] = textMember(project, "billingType") != "non_billable";
    }
    for (auto& pair : pairs) {
        const auto [it, added] = placeOf.emplace(pair.projectId, projects.size());
        if (!added) {
            projects[it->second].pairKeys.push_back(pair.key);
            continue;
        }
        PickerOption option = std::move(pair);
        option.key = option.projectId;
        option.taskId.clear();
        option.taskName.clear();
        option.billable = billableOf[option.projectId];
        option.searchLabel = joinLabel({&option.clientName, &option.projectName});
        projects.push_back(std::move(option));
    }
    return projects;
}

std::optional<std::size_t> findPickerOption(const std::vector<PickerOption>& options, const PickerValue& value,
                                            bool projectsOnly) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].projectId == value.projectId && (projectsOnly || options[i].taskId == value.taskId)) return i;
    }
    return std::nullopt;
}

} // namespace wrenfold
