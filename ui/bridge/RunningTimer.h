#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace wrenfold {

// What the shell needs to keep the tray title current without the UI layer.
struct RunningTimer {
    double accumulatedSeconds = 0;
    double startedAtMs = 0; // service clock
    double offsetMs = 0;    // service clock minus local clock
    std::string prefix;     // empty for today, else a day label and one space
    bool decimal = false;

    friend bool operator==(const RunningTimer&, const RunningTimer&) = default;
};

[[nodiscard]] nlohmann::json toJson(const RunningTimer& timer);

struct [[nodiscard]] RunningTimerDecoding {
    bool ok = false;
    RunningTimer timer;
    std::string error; // set when not ok
};

// Strict: all five members present with their types; other members are ignored.
RunningTimerDecoding decodeRunningTimer(const nlohmann::json& value);

} // namespace wrenfold
