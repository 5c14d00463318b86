#include <QGuiApplication>

#include <gtest/gtest.h>

// main() of the end-to-end tests that follow a window: a GUI application, offscreen unless a
// display is asked for.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
