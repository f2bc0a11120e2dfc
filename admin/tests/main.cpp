// The administrator's test program: one Qt application for every test, on
// the offscreen platform that the test registration selects.
#include <QApplication>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ui/testing.h"

int main(int argc, char** argv) {
    // Test discovery runs the binary without the test environment; the
    // tests always run offscreen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Sorted lists follow the locale, and file dialogs write below HOME:
    // both are the test's own.
    setenv("LC_ALL", "C.UTF-8", 1);
    char home[] = "/tmp/mtadmin-tests-XXXXXX";
    if (mkdtemp(home) == nullptr) {
        return 2;
    }
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);
    QApplication application(argc, argv);
    ui::testing::SetStrict(true);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
