// GoogleTest over a QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "modaldriver.h"
#include "uirenderer/qtrenderer.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    mapi::RegisterQtRenderer();
    mtaddrbooktest::UseStrictModals();  // an unexpected window fails the test, never hangs it
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
