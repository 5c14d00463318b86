#pragma once

#include "core/TimeEntry.h"
#include "ui/entry/EntryDispatcher.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace wrenfold::test {

// Records the commands the screens send. Each accepted command raises the version of its
// entry, as the store's rules do; a refusal can be scripted for the next command.
class FakeEntryStore final : public EntryDispatcher {
public:
    DispatchAnswer dispatch(const nlohmann::json& command) override {
        commands.push_back(command);
        if (!refusals_.empty()) {
            auto message = refusals_.front();
            refusals_.pop_front();
            return {false, message};
        }
        const auto id = command.value("entryId", std::string{});
        if (auto it = entries.find(id); it != entries.end()) ++it->second.version;
        return {true, {}};
    }
    [[nodiscard]] std::string newId() override { return "new-" + std::to_string(++ids_); }
    [[nodiscard]] std::optional<TimeEntry> entry(const std::string& id) const override {
        const auto it = entries.find(id);
        return it == entries.end() ? std::nullopt : std::optional(it->second);
    }

    void refuseNext(std::string message) { refusals_.push_back(std::move(message)); }
    void put(const TimeEntry& e) { entries[e.id] = e; }

    std::map<std::string, TimeEntry> entries;
    std::vector<nlohmann::json> commands;

private:
    std::deque<std::string> refusals_;
    int ids_ = 0;
};

// A stopped entry of `day` with the given duration; tests change what they need.
inline TimeEntry sampleEntry(const std::string& id, const std::string& day, double seconds = 3600) {
    TimeEntry e;
    e.id = id;
    e.workspaceId = "w1";
    e.userId = "u1";
    e.projectId = "p1";
    e.taskId = "t1";
    e.notes = "Notes of " + id;
    e.billable = true;
    e.spentDate = day;
    e.accumulatedSeconds = seconds;
    e.version = 3;
    e.createdAt = 1000;
    e.updatedAt = 1000;
    e.timezone = "Europe/Copenhagen";
    return e;
}

} // namespace wrenfold::test
