// The main of the X11 desktop suites: a private Xvfb for the whole program, and a real
// QApplication on it (the clipboard and the grab's socket notifier need its event loop).
#include "tests/support/xvfb_server.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testsupport::XvfbServer xvfb;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
