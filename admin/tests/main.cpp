// The administrator's test program: one Qt application for every test, on
// the offscreen platform that the test registration selects.
#include <QApplication>

#include <gtest/gtest.h>

#include "ui/testing.h"

int main(int argc, char** argv) {
    // Test discovery runs the binary without the test environment; the
    // tests always run offscreen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ui::testing::SetStrict(true);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
