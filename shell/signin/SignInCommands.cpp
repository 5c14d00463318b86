#include "shell/signin/SignInCommands.h"

#include "shell/bridge/Arguments.h"

#include <QMetaObject>

namespace wrenfold {

namespace {

void answer(const CommandReply& reply, KeychainResult result) {
    if (!result.ok) return reply.fail(std::move(result.error));
    reply.ok(result.token ? nlohmann::json(*result.token) : nlohmann::json(nullptr));
}

} // namespace

SignInCommands::SignInCommands(EventHub& events, std::function<void()> showPopover, SessionKeychain::Options keychain,
                               LoopbackReceivers::Options receivers)
    : events_(events),
      showPopover_(std::move(showPopover)),
      keychain_(std::move(keychain)),
      receivers_([this](const CallbackParameters& callback) { onCallback(callback); }, std::move(receivers)) {}

void SignInCommands::onCallback(const CallbackParameters& callback) {
    // The event is queued before the show, so the UI hears of the callback first.
    events_.emitEvent("oauth-callback", {{"code", callback.code}, {"state", callback.state}});
    QMetaObject::invokeMethod(
        &mainThread_,
        [this] {
            if (showPopover_) showPopover_();
        },
        Qt::QueuedConnection);
}

bool SignInCommands::registerInto(CommandRegistry& registry) {
    bool all = true;
    all &= registry.add("oauth_listen", [this](const nlohmann::json& args, const CommandReply& reply) {
        // The state is optional, so that callers that do not know it keep working; with it, only
        // the browser's own callback ends the receiver.
        std::optional<std::string> state;
        if (args.is_object() && args.contains("state")) {
            if (auto check = requireString(args, "oauth_listen", "state"); !check) return reply.fail(check.error);
            state = args.at("state").get<std::string>();
        }
        const LoopbackStart started = receivers_.start(std::move(state));
        if (started.ok)
            reply.ok(started.port);
        else
            reply.fail(started.error);
    });
    all &= registry.add("read_session_token", [this](const nlohmann::json&, const CommandReply& reply) {
        keychain_.read([reply](KeychainResult result) { answer(reply, std::move(result)); });
    });
    all &= registry.add("write_session_token", [this](const nlohmann::json& args, const CommandReply& reply) {
        if (auto check = requireString(args, "write_session_token", "token"); !check) return reply.fail(check.error);
        keychain_.write(args.at("token").get<std::string>(),
                        [reply](KeychainResult result) { answer(reply, std::move(result)); });
    });
    all &= registry.add("delete_session_token", [this](const nlohmann::json&, const CommandReply& reply) {
        keychain_.remove([reply](KeychainResult result) { answer(reply, std::move(result)); });
    });
    return all;
}

} // namespace wrenfold
