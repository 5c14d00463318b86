#pragma once

#include "ports/ShellBridge.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace wrenfold {

// The answer slot of one command. Copies share it; the first answer wins and later ones are
// dropped, so a handler may answer at once or later from any thread. A reply dropped without
// an answer answers with an error, so a caller never waits forever.
class CommandReply {
public:
    using Deliver = std::function<void(BridgeAnswer)>;

    explicit CommandReply(Deliver deliver);

    void ok(nlohmann::json value = nullptr) const;
    void fail(std::string error) const;
    void answer(BridgeAnswer answer) const;

private:
    struct Slot {
        std::mutex mutex;
        Deliver deliver;
        ~Slot();
    };
    std::shared_ptr<Slot> slot_;
};

using CommandHandler = std::function<void(const nlohmann::json& args, CommandReply reply)>;

// Commands of the shell by name. Registered at start-up and invoked on the main thread.
class CommandRegistry {
public:
    // False, and nothing changes, when the name is taken.
    bool add(const std::string& name, CommandHandler handler);
    [[nodiscard]] bool contains(const std::string& name) const;
    // Unknown names and arguments that are not a JSON object are refused here.
    void invoke(const std::string& name, const nlohmann::json& args, CommandReply reply) const;

private:
    std::map<std::string, CommandHandler, std::less<>> handlers_;
};

} // namespace wrenfold
