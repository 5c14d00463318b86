#include "ui/update/UpdateChecker.h"

#include "ui/bridge/UpdaterCommands.h"

#include <algorithm>

namespace wrenfold {

const char* statusName(UpdateState::Status status) {
    switch (status) {
    case UpdateState::Status::Idle:
        return "idle";
    case UpdateState::Status::Checking:
        return "checking";
    case UpdateState::Status::Current:
        return "current";
    case UpdateState::Status::Available:
        return "available";
    case UpdateState::Status::Installing:
        return "installing";
    case UpdateState::Status::Error:
        return "error";
    }
    return "idle";
}

bool isMandatoryUpdate(const nlohmann::json& manifest) {
    if (!manifest.is_object()) {
        return false;
    }
    const auto found = manifest.find("mandatory");
    return found != manifest.end() && found->is_boolean() && found->get<bool>();
}

namespace {

std::string textOf(const nlohmann::json& handle, const char* name) {
    const auto found = handle.find(name);
    return found != handle.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::int64_t byteCount(const nlohmann::json& value) {
    if (value.is_number_unsigned() || value.is_number_integer()) {
        const auto count = value.get<std::int64_t>();
        return count > 0 ? count : 0;
    }
    return 0;
}

} // namespace

UpdateChecker::UpdateChecker(Scheduler& scheduler, ShellBridge& bridge) : scheduler_(scheduler), bridge_(bridge) {}

UpdateChecker::~UpdateChecker() {
    scheduler_.cancel(firstCheck_);
    scheduler_.cancel(periodicCheck_);
    scheduler_.cancel(currentEnds_);
}

void UpdateChecker::start() {
    if (!bridge_.insideShell() || firstCheck_ != 0) {
        return;
    }
    firstCheck_ = scheduler_.schedule(kFirstCheckMs, [this] { checkForUpdate(false); });
    scheduleNextCheck();
    trayActions_ = bridge_.listen("tray-action", [this](const nlohmann::json& payload) {
        if (payload.is_string() && payload.get<std::string>() == "check-updates") {
            checkForUpdate(true);
        }
    });
}

void UpdateChecker::scheduleNextCheck() {
    periodicCheck_ = scheduler_.schedule(kCheckEveryMs, [this] {
        scheduleNextCheck();
        checkForUpdate(false);
    });
}

void UpdateChecker::set(UpdateState next) {
    if (next == state_) {
        return;
    }
    state_ = std::move(next);
    changed_.notify(state_);
}

void UpdateChecker::checkForUpdate(bool manual) {
    // An answer could only race the install under way.
    if (!bridge_.insideShell() || state_.status == UpdateState::Status::Installing) {
        return;
    }
    // A mandatory update's overlay stays on screen while the check runs.
    if (manual && !mandatory_) {
        set(UpdateState::only(UpdateState::Status::Checking));
    }
    std::weak_ptr<Alive> alive = alive_;
    bridge_.invoke(updater::kCheck, nlohmann::json::object(), [this, alive, manual](const BridgeAnswer& answer) {
        if (alive.lock()) {
            handleCheck(manual, answer);
        }
    });
}

void UpdateChecker::handleCheck(bool manual, const BridgeAnswer& answer) {
    const bool installing = state_.status == UpdateState::Status::Installing;
    if (!answer.ok) {
        if (manual && !installing) {
            set({UpdateState::Status::Error, {}, {}, answer.error, mandatory_, 0});
        }
        return;
    }
    if (!answer.value.is_object()) {
        // A mandatory update stays until it is installed; an install keeps its update for a retry.
        if (mandatory_ || installing) {
            return;
        }
        latest_.reset();
        if (manual) {
            set(UpdateState::only(UpdateState::Status::Current));
            scheduler_.cancel(currentEnds_);
            currentEnds_ = scheduler_.schedule(kCurrentShownMs, [this] {
                if (state_.status == UpdateState::Status::Current) {
                    set({});
                }
            });
        } else if (state_.status == UpdateState::Status::Available) {
            set({}); // the offer is gone: its button would install nothing
        }
        return;
    }
    // The shell keeps only the update it offered last, so that is the one to install. A newer
    // release does not make the running version supported again.
    latest_ = answer.value;
    const nlohmann::json raw = answer.value.contains("rawJson") ? answer.value["rawJson"] : nlohmann::json();
    mandatory_ = mandatory_ || isMandatoryUpdate(raw);
    if (installing) {
        return;
    }
    set({UpdateState::Status::Available, textOf(answer.value, "version"), textOf(raw, "notes"), {}, mandatory_, 0});
}

void UpdateChecker::installUpdate() {
    if (!latest_ || state_.status == UpdateState::Status::Installing) {
        return;
    }
    const nlohmann::json update = *latest_;
    const bool mandatory = mandatory_;
    set({UpdateState::Status::Installing, textOf(update, "version"), {}, {}, mandatory, 0});
    received_ = 0;
    total_ = 0;
    const nlohmann::json rid = update.contains("rid") ? update["rid"] : nlohmann::json();
    progress_ = bridge_.listen(updater::kProgressEvent, [this, rid](const nlohmann::json& payload) {
        if (payload.is_object() && payload.value("rid", nlohmann::json()) == rid) {
            handleProgress(payload);
        }
    });
    std::weak_ptr<Alive> alive = alive_;
    auto fail = [this, mandatory](const std::string& message) {
        progress_.reset();
        set({UpdateState::Status::Error, {}, {}, message, mandatory, 0});
    };
    bridge_.invoke(updater::kDownloadAndInstall, {{"rid", rid}}, [this, alive, fail](const BridgeAnswer& installed) {
        if (!alive.lock()) {
            return;
        }
        if (!installed.ok) {
            fail(installed.error);
            return;
        }
        progress_.reset();
        UpdateState done = state_;
        done.progress = 1;
        set(done);
        bridge_.invoke(updater::kRestart, nlohmann::json::object(), [alive, fail](const BridgeAnswer& restarted) {
            if (alive.lock() && !restarted.ok) {
                fail(restarted.error);
            }
        });
    });
}

void UpdateChecker::handleProgress(const nlohmann::json& payload) {
    if (state_.status != UpdateState::Status::Installing) {
        return;
    }
    const std::string event = textOf(payload, "event");
    const nlohmann::json data = payload.contains("data") ? payload["data"] : nlohmann::json::object();
    UpdateState next = state_;
    if (event == "Started") {
        total_ = data.is_object() && data.contains("contentLength") ? byteCount(data["contentLength"]) : 0;
    } else if (event == "Progress") {
        received_ += data.is_object() && data.contains("chunkLength") ? byteCount(data["chunkLength"]) : 0;
        next.progress = total_ > 0 ? std::min(1.0, static_cast<double>(received_) / static_cast<double>(total_)) : 0;
    } else if (event == "Finished") {
        next.progress = 1;
    }
    set(next);
}

void UpdateChecker::dismiss() {
    // A mandatory update stays until it is installed.
    if (state_.status != UpdateState::Status::Installing && !state_.mandatory) {
        set({});
    }
}

} // namespace wrenfold
