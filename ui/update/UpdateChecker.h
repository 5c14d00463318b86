#pragma once

#include "ports/Listeners.h"
#include "ports/Scheduler.h"
#include "ports/ShellBridge.h"
#include "ui/update/UpdateState.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace wrenfold {

// Decides when to look for an update and what to show: checks 20 s after start and every six
// hours from then, and on the tray's "Check for Updates…"; installs the latest update found.
// Once a mandatory update is found, checks never take its overlay away: their failures show
// under its button and newer offers replace the update to install, still as mandatory.
// Event thread only. Outside the desktop shell it does nothing.
class UpdateChecker {
public:
    static constexpr std::int64_t kFirstCheckMs = 20'000;
    static constexpr std::int64_t kCheckEveryMs = 21'600'000;
    static constexpr std::int64_t kCurrentShownMs = 4'000;

    UpdateChecker(Scheduler& scheduler, ShellBridge& bridge);
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Starts the schedule and follows the tray's check requests.
    void start();

    [[nodiscard]] const UpdateState& state() const { return state_; }
    Subscription onChange(std::function<void(const UpdateState&)> handler) { return changed_.add(std::move(handler)); }

    void checkForUpdate(bool manual);
    void installUpdate();
    void dismiss();

private:
    struct Alive {};

    void set(UpdateState next);
    void handleCheck(bool manual, const BridgeAnswer& answer);
    void handleProgress(const nlohmann::json& payload);
    void scheduleNextCheck();

    Scheduler& scheduler_;
    ShellBridge& bridge_;
    UpdateState state_;
    Listeners<const UpdateState&> changed_;
    std::optional<nlohmann::json> latest_; // the handle of the update found last
    bool mandatory_ = false;               // a mandatory update was found; it stays until installed
    TimerId firstCheck_ = 0;
    TimerId periodicCheck_ = 0;
    TimerId currentEnds_ = 0;
    Subscription trayActions_;
    Subscription progress_;
    std::int64_t received_ = 0;
    std::int64_t total_ = 0;
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
};

// True exactly when the manifest's `mandatory` is the JSON value true.
[[nodiscard]] bool isMandatoryUpdate(const nlohmann::json& manifest);

} // namespace wrenfold
