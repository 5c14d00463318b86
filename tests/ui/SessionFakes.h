#pragma once

#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeShellBridge.h"
#include "tests/ui/FakeSignInFlows.h"
#include "tests/ui/FakeWorkspace.h"
#include "ui/bridge/ShellApi.h"

#include <string>

namespace wrenfold::uitest {

// What a session gate or the popover's content runs on in a test: sign-in flows, the stored
// session's services, virtual time and a shell whose console goes nowhere.
struct SessionFakes {
    FakeSignInFlows flows;
    FakeSessionServices services{flows};
    test::FakeScheduler scheduler;
    test::FakeShellBridge bridge;
    ShellApi shell{bridge, [](const std::string&) {}};
};

} // namespace wrenfold::uitest
