#include <gtest/gtest.h>

#include <QGuiApplication>

// Tests here need an event loop (queued deliveries) and sometimes screens; offscreen by default.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
