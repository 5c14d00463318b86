#pragma once

#include "shell/AppState.h"
#include "shell/bridge/EventHub.h"
#include "shell/popover/Popover.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <string>
#include <vector>

namespace wrenfold::test {

// The shell's side of an idle return, wired as the program wires it: the popover, and what
// reached the screens in order, with the absence `idle-returned` reported.
struct IdleReturnRecorder {
    AppState state;
    EventHub events;
    PlacementStore placement{QString()};
    Popover popover{state, placement, events};
    std::vector<std::string> seen;
    double awaySeconds = -1;
    double awaySinceMs = -1;
    std::vector<Subscription> subscriptions;

    IdleReturnRecorder() {
        subscriptions.push_back(events.listen("idle-returned", [this](const nlohmann::json& payload) {
            seen.emplace_back("idle-returned");
            awaySeconds = payload.value("awaySeconds", -1.0);
            awaySinceMs = payload.value("awaySinceMs", -1.0);
        }));
        subscriptions.push_back(
            events.listen("popover-shown", [this](const nlohmann::json&) { seen.emplace_back("popover-shown"); }));
    }
};

} // namespace wrenfold::test
