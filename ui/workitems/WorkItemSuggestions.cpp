/*
 * Chooses the few work items to suggest, either by matching the typed words or, when there are
 * none, from the user's own items. Query and titles go through the same case folding, so matching
 * ignores case. Narrowing to a project is a separate step, whose result can serve as the list to
 * search.
 */
#include "ui/workitems/WorkItemSuggestions.h"

#include "ui/entry/TextFold.h"

#include <algorithm>

namespace wrenfold {

namespace {

int statusRank(const std::string& status) {
    if (status == "in_progress") return 0;
    if (status == "review") return 1;
    return 2;
}

std::vector<WorkItem> ownItems(const std::vector<WorkItem>& items, const std::optional<std::string>& userId) {
    std::vector<WorkItem> own;
    if (!userId || userId->empty()) return own;
    std::copy_if(items.begin(), items.end(), std::back_inserter(own), [&](const WorkItem& item) {
        return std::find(item.assigneeIds.begin(), item.assigneeIds.end(), *userId) != item.assigneeIds.end();
    });
    // The sort is stable, so items equal in rank and position keep their list order. Items without
    // a readable position hold HUGE_VAL and end up last within their rank.
    std::stable_sort(own.begin(), own.end(), [](const WorkItem& a, const WorkItem& b) {
        const int rankA = statusRank(a.status);
        const int rankB = statusRank(b.status);
        return rankA != rankB ? rankA < rankB : a.position < b.position;
    });
    // The cut has to follow the sort, since the best four can stand anywhere in the list.
    if (own.size() > kMaxWorkItemSuggestions) own.resize(kMaxWorkItemSuggestions);
    return own;
}

} // namespace

std::string workItemQuery(const std::string& text) {
    // Trimming comes first so that a "#" after leading blanks is found as well. Only one is
    // removed: "##42" becomes "#42".
    std::string query = foldCase(trimmed(text));
    if (query.starts_with('#')) query.erase(0, 1);
    return query;
}

std::vector<WorkItem> suggestWorkItems(const std::vector<WorkItem>& items, const std::string& text,
                                       const std::optional<std::string>& userId) {
    const auto terms = searchTerms(workItemQuery(text));
    if (terms.empty()) return ownItems(items, userId);
    std::vector<WorkItem> matches;
    for (const auto& item : items) {
        // Terms match as substrings anywhere in this label: "12" and "log" both occur in "312
        // login page".
        const std::string label = std::to_string(item.number) + " " + foldCase(item.title);
        const bool all = std::all_of(terms.begin(), terms.end(),
                                     [&](const std::string& term) { return label.find(term) != std::string::npos; });
        if (!all) continue;
        matches.push_back(item);
        // Later matches are not looked at, so list order decides which four are shown.
        if (matches.size() == kMaxWorkItemSuggestions) break;
    }
    return matches;
}

std::vector<WorkItem> workItemsOfProject(const std::vector<WorkItem>& items,
                                         const std::optional<std::string>& projectId) {
    if (!projectId || projectId->empty()) return items;
    std::vector<WorkItem> of;
    std::copy_if(items.begin(), items.end(), std::back_inserter(of),
                 [&](const WorkItem& item) { return item.projectId == projectId; });
    return of;
}

} // namespace wrenfold
