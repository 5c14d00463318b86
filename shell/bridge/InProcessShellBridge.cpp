#include "shell/bridge/InProcessShellBridge.h"

#include <QMetaObject>

#include <memory>

namespace wrenfold {

InProcessShellBridge::InProcessShellBridge(const CommandRegistry& commands, EventHub& events, const UrlOpener& opener)
    : commands_(commands),
      events_(events),
      opener_(opener) {}

void InProcessShellBridge::invoke(const std::string& command, const nlohmann::json& args,
                                  std::function<void(BridgeAnswer)> onAnswer) {
    CommandReply reply([this, onAnswer = std::move(onAnswer)](BridgeAnswer answer) mutable {
        if (!onAnswer) return;
        QMetaObject::invokeMethod(
            &context_,
            [onAnswer = std::move(onAnswer), answer = std::move(answer)]() mutable { onAnswer(std::move(answer)); },
            Qt::QueuedConnection);
    });
    commands_.invoke(command, args, std::move(reply));
}

Subscription InProcessShellBridge::listen(const std::string& event,
                                          std::function<void(const nlohmann::json&)> handler) {
    return events_.listen(event, std::move(handler));
}

void InProcessShellBridge::openUrl(const std::string& url, std::function<void(std::string)> onDone) {
    auto error = opener_.open(url);
    if (!onDone) return;
    QMetaObject::invokeMethod(
        &context_, [onDone = std::move(onDone), error = std::move(error)]() mutable { onDone(std::move(error)); },
        Qt::QueuedConnection);
}

} // namespace wrenfold
