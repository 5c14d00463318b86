#include "shell/bridge/CommandRegistry.h"

namespace wrenfold {

CommandReply::CommandReply(Deliver deliver) : slot_(std::make_shared<Slot>()) { slot_->deliver = std::move(deliver); }

CommandReply::Slot::~Slot() {
    if (deliver) deliver(BridgeAnswer::failure("command ended without an answer"));
}

void CommandReply::ok(nlohmann::json value) const { answer(BridgeAnswer::success(std::move(value))); }

void CommandReply::fail(std::string error) const { answer(BridgeAnswer::failure(std::move(error))); }

void CommandReply::answer(BridgeAnswer answer) const {
    Deliver deliver;
    {
        std::lock_guard lock(slot_->mutex);
        deliver = std::exchange(slot_->deliver, nullptr);
    }
    if (deliver) deliver(std::move(answer));
}

bool CommandRegistry::add(const std::string& name, CommandHandler handler) {
    return handlers_.emplace(name, std::move(handler)).second;
}

bool CommandRegistry::contains(const std::string& name) const { return handlers_.find(name) != handlers_.end(); }

void CommandRegistry::invoke(const std::string& name, const nlohmann::json& args, CommandReply reply) const {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) {
        reply.fail("command " + name + " not found");
        return;
    }
    if (!args.is_object()) {
        reply.fail("invalid args for command " + name + ": expected an object");
        return;
    }
    it->second(args, std::move(reply));
}

} // namespace wrenfold
