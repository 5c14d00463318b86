#pragma once

#include <string>

namespace wrenfold {

// What the banner and the overlay show.
struct UpdateState {
    enum class Status { Idle, Checking, Current, Available, Installing, Error };
    Status status = Status::Idle;
    std::string version;    // available, installing
    std::string notes;      // available; kept, not shown
    std::string message;    // error
    bool mandatory = false; // available, installing, error
    double progress = 0;    // installing, 0 to 1

    [[nodiscard]] static UpdateState only(Status status) {
        UpdateState state;
        state.status = status;
        return state;
    }
    bool operator==(const UpdateState&) const = default;
};

// "idle", "checking", "current", "available", "installing" or "error".
[[nodiscard]] const char* statusName(UpdateState::Status status);

} // namespace wrenfold
