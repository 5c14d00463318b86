#pragma once

#include "shell/bridge/CommandRegistry.h"
#include "shell/bridge/EventHub.h"
#include "shell/update/Updater.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace wrenfold {

// The updater's bridge commands: `updater_check`, `updater_download_and_install` with its
// `updater-progress` events, and `restart`. Unpacking and replacing the bundle run on a thread of
// their own. Construct on the main thread and keep it as long as the registry is used.
class UpdaterCommands {
public:
    // `quit` ends the event loop once the new process has been started.
    UpdaterCommands(Http& http, update::Updater::Settings settings, EventHub& events, std::function<void()> quit);
    UpdaterCommands(const UpdaterCommands&) = delete;
    UpdaterCommands& operator=(const UpdaterCommands&) = delete;

    // False when one of the names was already taken.
    [[nodiscard]] bool registerInto(CommandRegistry& registry);

    // The installed bundle's executable, started again by `restart`.
    void setExecutable(std::string executable) { executable_ = std::move(executable); }

private:
    EventHub& events_;
    std::function<void()> quit_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // workers' answers after this goes are dropped
    update::Updater updater_;
    // The latest offer only: each check's handle replaces the one before, and an offer found again
    // keeps its handle. A check that finds nothing leaves it, for a mandatory update still shown.
    struct KeptOffer {
        std::int64_t rid = 0;
        update::UpdateOffer offer;
    };
    std::optional<KeptOffer> kept_;
    std::int64_t nextRid_ = 1;
    std::string executable_;
};

} // namespace wrenfold
