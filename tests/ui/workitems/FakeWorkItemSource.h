#pragma once

#include "ports/Listeners.h"
#include "tests/support/FakeScheduler.h"
#include "ui/workitems/WorkItemSource.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold::test {

// One work item as the service lists it.
inline nlohmann::json workItemJson(const std::string& id, std::int64_t number, const std::string& title,
                                   const std::string& status = "todo",
                                   const std::vector<std::string>& assignees = {"u1"}, double position = 0,
                                   const std::optional<std::string>& projectId = std::nullopt) {
    nlohmann::json item = {{"id", id},         {"number", number},         {"title", title},
                           {"status", status}, {"assigneeIds", assignees}, {"position", position}};
    if (projectId) item["projectId"] = *projectId;
    return item;
}

inline nlohmann::json workItemsAnswer(const std::vector<nlohmann::json>& items) {
    return {{"items", nlohmann::json(items)}};
}

// The store's work items in virtual time: every request is kept for the test to answer, and
// the test sends the notifications.
class FakeWorkItemSource final : public WorkItemSource {
public:
    struct Fetch {
        std::function<void(Answer)> done;
        bool dropped = false;
        bool answered = false;
    };

    [[nodiscard]] Subscription fetchWorkItems(std::function<void(Answer)> done) override {
        auto fetch = std::make_shared<Fetch>(Fetch{std::move(done)});
        fetches.push_back(fetch);
        return Subscription([fetch] { fetch->dropped = true; });
    }
    [[nodiscard]] Subscription onWorkItemsChanged(std::function<void()> changed) override {
        return listeners.add(std::move(changed));
    }
    [[nodiscard]] Scheduler& scheduler() override { return timers; }

    // Delivers the answer to request `index` unless its caller dropped it; true when delivered.
    bool answer(std::size_t index, Answer body) {
        auto fetch = fetches.at(index);
        if (fetch->dropped || fetch->answered) return false;
        fetch->answered = true;
        fetch->done(std::move(body));
        return true;
    }
    bool answerLast(Answer body) { return answer(fetches.size() - 1, std::move(body)); }
    void notifyChanged() { listeners.notify(); }
    [[nodiscard]] std::size_t listening() const { return listeners.size(); }

    FakeScheduler timers;
    std::vector<std::shared_ptr<Fetch>> fetches;
    Listeners<> listeners;
};

} // namespace wrenfold::test
