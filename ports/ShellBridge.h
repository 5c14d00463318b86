#pragma once

#include "ports/Subscription.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace wrenfold {

// The answer to one bridge command: a JSON value, or the shell's error text.
struct BridgeAnswer {
    bool ok = true;
    nlohmann::json value;
    std::string error;

    static BridgeAnswer success(nlohmann::json v = nullptr) { return {true, std::move(v), {}}; }
    static BridgeAnswer failure(std::string why) { return {false, nullptr, std::move(why)}; }
};

// The UI layer's only way to the shell: named commands with JSON arguments and answers,
// named events with JSON payloads, and the platform's URL opener.
class ShellBridge {
public:
    virtual ~ShellBridge() = default;
    // False outside the desktop shell: commands then do nothing and events never arrive.
    [[nodiscard]] virtual bool insideShell() const = 0;
    // `onAnswer` may be empty for fire-and-forget commands; when set it is called exactly once.
    virtual void invoke(const std::string& command, const nlohmann::json& args,
                        std::function<void(BridgeAnswer)> onAnswer = {}) = 0;
    virtual Subscription listen(const std::string& event,
                                std::function<void(const nlohmann::json& payload)> handler) = 0;
    // Opens a URL with the user's default application; an empty string means success.
    virtual void openUrl(const std::string& url, std::function<void(std::string error)> onDone = {}) = 0;
};

} // namespace wrenfold
