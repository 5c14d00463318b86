#pragma once

#include "ports/Listeners.h"
#include "ports/ShellBridge.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold::test {

// Records commands and lets the test answer them, either one by one or through a responder
// set per command; emits events on the test's call; records opened URLs.
class FakeShellBridge final : public ShellBridge {
public:
    struct Invocation {
        std::string command;
        nlohmann::json args;
        bool wantsAnswer = false; // the caller passed onAnswer
        bool answered = false;
    };

    [[nodiscard]] bool insideShell() const override { return insideShell_; }
    void setInsideShell(bool inside) { insideShell_ = inside; }

    void invoke(const std::string& command, const nlohmann::json& args,
                std::function<void(BridgeAnswer)> onAnswer = {}) override;
    Subscription listen(const std::string& event, std::function<void(const nlohmann::json& payload)> handler) override;
    void openUrl(const std::string& url, std::function<void(std::string error)> onDone = {}) override;

    // Every command so far, oldest first.
    [[nodiscard]] const std::vector<Invocation>& invocations() const { return invocations_; }
    // The arguments of each call of `command`, oldest first.
    [[nodiscard]] std::vector<nlohmann::json> argsOf(std::string_view command) const;
    [[nodiscard]] std::size_t countOf(std::string_view command) const { return argsOf(command).size(); }
    // Answers invocation `index`; throws std::logic_error when it wants no answer or has one.
    void answer(std::size_t index, BridgeAnswer reply);
    // Answers the oldest unanswered call of `command`; false when there is none.
    bool answerNext(std::string_view command, BridgeAnswer reply);
    // Answers every later call of `command` at once, from inside invoke(), with what `responder` gives.
    void respondTo(const std::string& command, std::function<BridgeAnswer(const nlohmann::json& args)> responder);

    void emitEvent(const std::string& event, const nlohmann::json& payload = nullptr);
    [[nodiscard]] std::size_t listenerCount(const std::string& event) const;

    [[nodiscard]] const std::vector<std::string>& openedUrls() const { return openedUrls_; }
    // What openUrl answers from now on ("" is success). It answers at once.
    void setOpenUrlError(std::string error) { openUrlError_ = std::move(error); }

private:
    bool insideShell_ = true;
    std::vector<Invocation> invocations_;
    std::vector<std::function<void(BridgeAnswer)>> answerers_; // parallel to invocations_
    std::map<std::string, std::function<BridgeAnswer(const nlohmann::json&)>, std::less<>> responders_;
    std::map<std::string, std::unique_ptr<Listeners<const nlohmann::json&>>, std::less<>> listeners_;
    std::vector<std::string> openedUrls_;
    std::string openUrlError_;
};

} // namespace wrenfold::test
