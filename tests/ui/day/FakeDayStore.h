/*
 * Answers the day view's store calls from memory: a bootstrap document, an entry state and a
 * settable clock. A dispatched command runs through applyEntryCommand, which yields either a new
 * state or an error message. Accepted commands, range changes, clock changes and the put and
 * changeBootstrap helpers end in publish(), which calls the subscribed listeners before returning.
 * A view under test has therefore already reacted when the call that caused the change comes back.
 */
#pragma once

#include "core/ApplyEntryCommand.h"
#include "core/CalendarDay.h"
#include "core/EntryCommand.h"
#include "tests/ui/workitems/FakeWorkItemSource.h"
#include "ui/day/DayStore.h"
#include "ui/expense/ExpenseServices.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wrenfold::test {

// A workspace store reduced to what the day view uses: real entry rules over a local state,
// a clock the test sets, and records of the range and resync calls.
class FakeDayStore final : public DayStore {
public:
    // The single project offers t1 as billable and t2 as not billable, so a test can see the
    // billable flag follow the chosen task.
    explicit FakeDayStore(std::int64_t nowMs, std::string timezone = "Europe/Copenhagen") : now_(nowMs) {
        bootstrap_ = {
            {"user", {{"id", "u1"}}},
            {"workspace", {{"id", "w1"}, {"name", "Studio"}, {"role", "member"}, {"timeFormat", "hh_mm"}}},
            {"profile", {{"timezone", std::move(timezone)}}},
            {"tasks", nlohmann::json::array({{{"id", "t1"}, {"name", "Design"}, {"archived", false}},
                                             {{"id", "t2"}, {"name", "Development"}, {"archived", false}}})},
            {"projects",
             nlohmann::json::array({{{"id", "p1"},
                                     {"name", "Website"},
                                     {"clientName", "Acme"},
                                     {"color", "#6366f1"},
                                     {"archived", false},
                                     {"tasks", nlohmann::json::array({{{"taskId", "t1"}, {"billable", true}},
                                                                      {{"taskId", "t2"}, {"billable", false}}})}}})},
            {"recent", nlohmann::json::array()},
        };
    }

    // The command is recorded before the rules run, so refused ones appear in `commands` too. A
    // refusal leaves the state as it was and publishes nothing.
    DispatchAnswer dispatch(const nlohmann::json& command) override {
        commands.push_back(command);
        // The timezone is read again for each command, so a changeBootstrap call affects the next
        // one. The user and workspace ids are fixed here and do not follow the bootstrap.
        const CommandContext context{now_, "u1", "w1", bootstrap_["profile"]["timezone"].get<std::string>(), {}};
        auto result = applyEntryCommand(state_, entryCommandFromJson(command), context);
        if (!result.ok) return {false, result.error->message};
        state_ = std::move(result.state);
        publish();
        return {true, {}};
    }
    [[nodiscard]] std::string newId() override { return "id-" + std::to_string(++ids_); }
    [[nodiscard]] const nlohmann::json& bootstrap() const override { return bootstrap_; }
    [[nodiscard]] const EntryState& entries() const override { return state_; }
    [[nodiscard]] std::int64_t now() const override { return now_; }
    // The date depends on both the clock and the profile's timezone, so setNow or a timezone
    // change can move it.
    [[nodiscard]] std::string today() const override {
        return dateInZone(now_, bootstrap_["profile"]["timezone"].get<std::string>());
    }
    [[nodiscard]] double clockOffsetMs() const override { return offset; }
    // Publishes at once, as a store answering from its cache may.
    void setRange(const std::string& from, const std::string& to) override {
        ranges.emplace_back(from, to);
        publish();
    }
    void resync() override { ++resyncs; }
    [[nodiscard]] ExpenseServices* expenses() override { return expenseServices; }
    // The Subscription's callback captures this store and erases the listener by id, so the store
    // must still exist when it runs.
    [[nodiscard]] Subscription subscribe(std::function<void()> onChange) override {
        const int id = ++listenerIds_;
        listeners_[id] = std::move(onChange);
        return Subscription([this, id] { listeners_.erase(id); });
    }
    [[nodiscard]] WorkItemSource& workItems() override { return workItemSource; }

    // What the service or another device did, as the store would publish it.
    void put(const TimeEntry& entry) {
        state_.put(entry);
        publish();
    }
    // Many entries at once, published once, as a day's load answers.
    void putAll(const std::vector<TimeEntry>& entries) {
        for (const auto& entry : entries) state_.put(entry);
        publish();
    }
    void setNow(std::int64_t nowMs) {
        now_ = nowMs;
        publish();
    }
    // The change edits the document in place. It must leave profile.timezone a string, because
    // dispatch() and today() read it as one.
    void changeBootstrap(const std::function<void(nlohmann::json&)>& change) {
        change(bootstrap_);
        publish();
    }
    // Iterates over a copy, because a listener may subscribe or unsubscribe while it runs and
    // would otherwise change the map under the loop. A listener added during a round is first
    // called in the next one.
    void publish() {
        auto listeners = listeners_;
        for (auto& [id, listener] : listeners) listener();
    }

    std::vector<nlohmann::json> commands;
    std::vector<std::pair<std::string, std::string>> ranges;
    int resyncs = 0;
    double offset = 0;
    FakeWorkItemSource workItemSource;
    ExpenseServices* expenseServices = nullptr; // none: the day view shows no expenses

private:
    nlohmann::json bootstrap_;
    EntryState state_;
    std::int64_t now_;
    int ids_ = 0;
    int listenerIds_ = 0;
    std::map<int, std::function<void()>> listeners_;
};

} // namespace wrenfold::test
