// The administrator's test program: one Qt application for every test, on
// the offscreen platform that the test registration selects.
#include <QApplication>

#include <gtest/gtest.h>

#include "ui/testing.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::testing::SetStrict(true);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
