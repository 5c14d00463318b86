#pragma once

#include "ports/Http.h"
#include "ports/KeyValueStorage.h"
#include "ports/PlatformSignals.h"
#include "ports/Scheduler.h"
#include "ports/SecureRandom.h"
#include "ports/ShellBridge.h"

namespace wrenfold {

// Everything the UI layer needs from the outside world. Production wires the Qt
// implementations; tests wire fakes with virtual time.
struct Runtime {
    Http& http;
    Scheduler& scheduler;
    KeyValueStorage& storage;
    SecureRandom& random;
    PlatformSignals& platform; // not `signals`: Qt defines that word as a macro
    ShellBridge& bridge;
};

} // namespace wrenfold
