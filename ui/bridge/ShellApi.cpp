#include "ui/bridge/ShellApi.h"

#include <iostream>
#include <memory>

namespace wrenfold {

ShellApi::ShellApi(ShellBridge& bridge, Console console) : bridge_(bridge), console_(std::move(console)) {
    if (!console_) console_ = [](const std::string& line) { std::cerr << line << '\n'; };
}

void ShellApi::fireAndForget(const std::string& command, const nlohmann::json& args) {
    if (!bridge_.insideShell()) return;
    bridge_.invoke(command, args);
}

void ShellApi::reportTimer(const std::optional<RunningTimer>& timer) {
    fireAndForget("set_timer", {{"timer", timer ? toJson(*timer) : nlohmann::json(nullptr)}});
}

void ShellApi::reportServerUrl(const std::string& url) { fireAndForget("set_server_url", {{"url", url}}); }
void ShellApi::closePopover() { fireAndForget("close_popover"); }
void ShellApi::startDrag() { fireAndForget("start_drag"); }
void ShellApi::attachPopover() { fireAndForget("attach_popover"); }
void ShellApi::holdOpen(bool on) { fireAndForget("hold_open", {{"on", on}}); }

Subscription ShellApi::listenInside(const std::string& event, std::function<void(const nlohmann::json&)> handler) {
    if (!bridge_.insideShell()) return Subscription([] {});
    return bridge_.listen(event, std::move(handler));
}

Subscription ShellApi::onPopoverShown(std::function<void()> handler) {
    return listenInside("popover-shown", [handler = std::move(handler)](const nlohmann::json&) { handler(); });
}

Subscription ShellApi::onTrayAction(std::function<void(const std::string&)> handler) {
    return listenInside("tray-action", [handler = std::move(handler)](const nlohmann::json& payload) {
        if (payload.is_string()) handler(payload.get<std::string>());
    });
}

Subscription ShellApi::onIdleReturn(std::function<void(const IdleReturn&)> handler) {
    return listenInside("idle-returned", [handler = std::move(handler)](const nlohmann::json& payload) {
        if (!payload.is_object()) return;
        auto since = payload.find("awaySinceMs");
        auto seconds = payload.find("awaySeconds");
        if (since == payload.end() || seconds == payload.end() || !since->is_number() || !seconds->is_number()) return;
        handler(IdleReturn{since->get<double>(), seconds->get<double>()});
    });
}

Subscription ShellApi::onDetachedChange(std::function<void(bool)> handler) {
    if (!bridge_.insideShell()) return Subscription([] {});
    // The answer may arrive after the caller unsubscribed; it must then be dropped.
    auto live = std::make_shared<bool>(true);
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(handler));
    bridge_.invoke("popover_detached", nlohmann::json::object(), [live, shared](const BridgeAnswer& answer) {
        if (*live && answer.ok && answer.value.is_boolean()) (*shared)(answer.value.get<bool>());
    });
    auto events = bridge_.listen("popover-detached", [live, shared](const nlohmann::json& payload) {
        if (*live && payload.is_boolean()) (*shared)(payload.get<bool>());
    });
    return Subscription([live, events = std::make_shared<Subscription>(std::move(events))] {
        *live = false;
        events->reset();
    });
}

void ShellApi::openUrl(const std::string& url) {
    bridge_.openUrl(url, [console = console_, url](const std::string& error) {
        if (!error.empty()) console("Couldn't open " + url + ": " + error);
    });
}

} // namespace wrenfold
