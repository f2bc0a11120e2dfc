// The renderer's test program: a Qt application on the offscreen platform,
// with every modal run required to be driven by its test.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/testing.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // CTest lists the tests without the test environment; the widgets need
    // a platform either way, and tests never use a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ui::testing::SetStrict(true);
    return RUN_ALL_TESTS();
}
