#pragma once

#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeShellBridge.h"
#include "tests/ui/FakeSignInFlows.h"
#include "tests/ui/FakeWorkspace.h"
#include "ui/bridge/ShellApi.h"
#include "ui/root/SessionGate.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wrenfold::uitest {

inline const ui::SignedInSession kGateSession{"https://time.example.com", "tok-1", "u1"};

// The session gate over fake services, stores, sign-in flows and shell.
class GateFixture : public ::testing::Test {
protected:
    void TearDown() override { flushDeletes(); }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Launch with this stored session (or none), answered at once.
    void launch(std::optional<ui::SignedInSession> stored) {
        gate.start();
        ASSERT_TRUE(services.pendingRead);
        services.pendingRead(std::move(stored));
    }
    void signInThroughScreen(ui::SignedInSession session) {
        ASSERT_NE(gate.signIn(), nullptr);
        gate.signIn()->setEmail(QStringLiteral("ada@example.com"));
        gate.signIn()->setPassword(QStringLiteral("pw"));
        gate.signIn()->submitPassword();
        flows.answer(std::move(session));
    }

    FakeSignInFlows flows;
    FakeSessionServices services{flows};
    test::FakeScheduler scheduler;
    test::FakeShellBridge bridge;
    std::vector<std::string> console;
    ShellApi shell{bridge, [this](const std::string& line) { console.push_back(line); }};
    ui::SessionGate gate{services, scheduler, shell, 400};
};

} // namespace wrenfold::uitest
