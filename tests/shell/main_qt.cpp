#include <gtest/gtest.h>

#include <QApplication>

// Tests here need an event loop (queued deliveries) and sometimes screens; offscreen by default.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv); // widgets: the tray menu is a QMenu
    return RUN_ALL_TESTS();
}
