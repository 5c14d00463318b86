#include "tests/shell/signin/KeyringSession.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

// Tests that keep the session token in the keychain: a throwaway unlocked keyring on the private
// session bus of a headless run, and an application for queued deliveries and windows.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new wrenfold::testing::KeyringSession);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
