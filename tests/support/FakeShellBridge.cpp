/*
 * Logs invoked commands and their answer callbacks in two parallel vectors, so that one index
 * names both. Answers come from the test through answer or answerNext, or from a responder that
 * invoke runs at once. Both ways end in answer, which refuses a second answer to the same command.
 * Events and opened URLs are handled apart from the commands.
 */
#include "tests/support/FakeShellBridge.h"

#include <stdexcept>
#include <utility>

namespace wrenfold::test {

void FakeShellBridge::invoke(const std::string& command, const nlohmann::json& args,
                             std::function<void(BridgeAnswer)> onAnswer) {
    // wantsAnswer has to be taken here, because the next line moves the callback away.
    invocations_.push_back({command, args, static_cast<bool>(onAnswer), false});
    // Pushed even when it is empty, to keep the indexes of both vectors in step.
    answerers_.push_back(std::move(onAnswer));
    auto found = responders_.find(command);
    if (found != responders_.end()) {
        auto responder = found->second; // it may replace itself
        auto reply = responder(args);
        if (invocations_.back().wantsAnswer) answer(invocations_.size() - 1, std::move(reply));
    }
}

Subscription FakeShellBridge::listen(const std::string& event,
                                     std::function<void(const nlohmann::json& payload)> handler) {
    // The list is made on the first listen for an event and then kept, so listenerCount gives 0
    // both before that and when the list is empty.
    auto& list = listeners_[event];
    if (!list) list = std::make_unique<Listeners<const nlohmann::json&>>();
    return list->add(std::move(handler));
}

void FakeShellBridge::openUrl(const std::string& url, std::function<void(std::string error)> onDone) {
    openedUrls_.push_back(url);
    if (onDone) onDone(openUrlError_);
}

std::vector<nlohmann::json> FakeShellBridge::argsOf(std::string_view command) const {
    std::vector<nlohmann::json> result;
    for (const auto& invocation : invocations_)
        if (invocation.command == command) result.push_back(invocation.args);
    return result;
}

void FakeShellBridge::answer(std::size_t index, BridgeAnswer reply) {
    if (index >= invocations_.size()) throw std::out_of_range("FakeShellBridge: no such command");
    if (!invocations_[index].wantsAnswer || invocations_[index].answered)
        throw std::logic_error("FakeShellBridge: command wants no answer or has one");
    // Marked before the callback runs, so that an answerNext from inside it moves on to the next
    // open call of the command.
    invocations_[index].answered = true;
    // The answer may invoke further commands, which can move the vectors.
    auto onAnswer = std::exchange(answerers_[index], nullptr);
    onAnswer(std::move(reply));
}

bool FakeShellBridge::answerNext(std::string_view command, BridgeAnswer reply) {
    // Calls made without a callback are skipped, since answer would throw for them.
    for (std::size_t i = 0; i < invocations_.size(); ++i) {
        if (invocations_[i].command == command && invocations_[i].wantsAnswer && !invocations_[i].answered) {
            answer(i, std::move(reply));
            return true;
        }
    }
    return false;
}

void FakeShellBridge::respondTo(const std::string& command,
                                std::function<BridgeAnswer(const nlohmann::json& args)> responder) {
    // A second responder for the same command replaces the first.
    responders_.insert_or_assign(command, std::move(responder));
}

void FakeShellBridge::emitEvent(const std::string& event, const nlohmann::json& payload) {
    auto found = listeners_.find(event);
    if (found != listeners_.end()) found->second->notify(payload);
}

std::size_t FakeShellBridge::listenerCount(const std::string& event) const {
    auto found = listeners_.find(event);
    return found == listeners_.end() ? 0 : found->second->size();
}

} // namespace wrenfold::test
