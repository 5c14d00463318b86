#include "shell/bridge/ShellCommands.h"

#include "shell/AppState.h"
#include "shell/bridge/Arguments.h"
#include "shell/popover/Popover.h"
#include "ui/bridge/RunningTimer.h"

namespace wrenfold {

namespace {

// Wraps a handler that answers null at once, after its argument checks passed.
template <typename Body> CommandHandler answersNull(Body body) {
    return [body = std::move(body)](const nlohmann::json& args, const CommandReply& reply) {
        if (auto refusal = body(args); !refusal.empty()) {
            reply.fail(std::move(refusal));
            return;
        }
        reply.ok(nullptr);
    };
}

} // namespace

void registerTimerCommands(CommandRegistry& registry, AppState& state, std::function<void(bool)> setStopEnabled) {
    registry.add("set_timer", answersNull([&state, setStopEnabled = std::move(setStopEnabled)](
                                              const nlohmann::json& args) -> std::string {
                     if (auto check = requirePresent(args, "set_timer", "timer"); !check) return check.error;
                     const auto& value = args["timer"];
                     std::optional<RunningTimer> timer;
                     if (!value.is_null()) {
                         auto decoded = decodeRunningTimer(value);
                         if (!decoded.ok) return invalidArgument("set_timer", "timer", decoded.error);
                         timer = std::move(decoded.timer);
                     }
                     state.timerRunning.set(timer.has_value());
                     if (setStopEnabled) setStopEnabled(timer.has_value());
                     state.timerChannel.send(std::move(timer));
                     return {};
                 }));
    registry.add("set_server_url", answersNull([&state](const nlohmann::json& args) -> std::string {
                     if (auto check = requireString(args, "set_server_url", "url"); !check) return check.error;
                     state.timesheetUrl.set(args["url"].get<std::string>());
                     return {};
                 }));
}

void registerPopoverCommands(CommandRegistry& registry, Popover& popover) {
    registry.add("close_popover", answersNull([&popover](const nlohmann::json&) -> std::string {
                     popover.hide();
                     return {};
                 }));
    registry.add("start_drag", answersNull([&popover](const nlohmann::json&) -> std::string {
                     popover.startDrag();
                     return {};
                 }));
    registry.add("attach_popover", answersNull([&popover](const nlohmann::json&) -> std::string {
                     popover.attach();
                     return {};
                 }));
    registry.add("popover_detached",
                 [&popover](const nlohmann::json&, const CommandReply& reply) { reply.ok(popover.savedDetached()); });
    registry.add("hold_open", answersNull([&popover](const nlohmann::json& args) -> std::string {
                     if (auto check = requireBoolean(args, "hold_open", "on"); !check) return check.error;
                     popover.setHoldOpen(args["on"].get<bool>());
                     return {};
                 }));
}

} // namespace wrenfold
