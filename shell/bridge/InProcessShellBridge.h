#pragma once

#include "ports/ShellBridge.h"
#include "shell/bridge/CommandRegistry.h"
#include "shell/bridge/EventHub.h"
#include "shell/bridge/UrlOpener.h"

#include <QObject>

namespace wrenfold {

// The UI layer's bridge when it runs inside this process: commands go to the registry, events
// come from the hub. Answers always arrive later on the main thread, never inside invoke(),
// whichever thread the handler answered from.
class InProcessShellBridge final : public ShellBridge {
public:
    // Construct on the main thread; the three parts must outlive the bridge.
    InProcessShellBridge(const CommandRegistry& commands, EventHub& events, const UrlOpener& opener);

    [[nodiscard]] bool insideShell() const override { return true; }
    void invoke(const std::string& command, const nlohmann::json& args,
                std::function<void(BridgeAnswer)> onAnswer = {}) override;
    Subscription listen(const std::string& event, std::function<void(const nlohmann::json& payload)> handler) override;
    void openUrl(const std::string& url, std::function<void(std::string error)> onDone = {}) override;

private:
    const CommandRegistry& commands_;
    EventHub& events_;
    const UrlOpener& opener_;
    QObject context_; // main-thread receiver of answers; answers to a dead bridge are dropped
};

} // namespace wrenfold
