#include "ui/bridge/RunningTimer.h"

namespace wrenfold {

nlohmann::json toJson(const RunningTimer& timer) {
    return {{"accumulatedSeconds", timer.accumulatedSeconds},
            {"startedAtMs", timer.startedAtMs},
            {"offsetMs", timer.offsetMs},
            {"prefix", timer.prefix},
            {"decimal", timer.decimal}};
}

namespace {

RunningTimerDecoding refuse(std::string why) { return {false, {}, "invalid RunningTimer: " + std::move(why)}; }

} // namespace

RunningTimerDecoding decodeRunningTimer(const nlohmann::json& value) {
    if (!value.is_object()) return refuse("expected an object");
    RunningTimer timer;
    struct NumberMember {
        const char* name;
        double RunningTimer::*field;
    };
    static constexpr NumberMember numbers[] = {
        {"accumulatedSeconds", &RunningTimer::accumulatedSeconds},
        {"startedAtMs", &RunningTimer::startedAtMs},
        {"offsetMs", &RunningTimer::offsetMs},
    };
    for (const auto& member : numbers) {
        auto it = value.find(member.name);
        if (it == value.end()) return refuse(std::string("missing member ") + member.name);
        if (!it->is_number()) return refuse(std::string("member ") + member.name + " must be a number");
        timer.*member.field = it->get<double>();
    }
    auto prefix = value.find("prefix");
    if (prefix == value.end()) return refuse("missing member prefix");
    if (!prefix->is_string()) return refuse("member prefix must be a string");
    timer.prefix = prefix->get<std::string>();
    auto decimal = value.find("decimal");
    if (decimal == value.end()) return refuse("missing member decimal");
    if (!decimal->is_boolean()) return refuse("member decimal must be a boolean");
    timer.decimal = decimal->get<bool>();
    return {true, std::move(timer), {}};
}

} // namespace wrenfold
