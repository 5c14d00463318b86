#pragma once

#include "ports/Runtime.h"
#include "tests/support/FakeHttp.h"
#include "tests/support/FakeKeyValueStorage.h"
#include "tests/support/FakePlatformSignals.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeSecureRandom.h"
#include "tests/support/FakeShellBridge.h"

namespace wrenfold::test {

// One of every fake, wired as a Runtime. Keep it alive as long as anything uses runtime().
struct FakeRuntime {
    FakeHttp http;
    FakeScheduler scheduler;
    FakeKeyValueStorage storage;
    FakeSecureRandom random;
    FakePlatformSignals platform; // not `signals`: Qt defines that word as a macro
    FakeShellBridge bridge;

    [[nodiscard]] Runtime runtime() { return Runtime{http, scheduler, storage, random, platform, bridge}; }
};

} // namespace wrenfold::test
