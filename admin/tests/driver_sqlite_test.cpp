/*
 * Runs the EndToEnd and DatabaseReading suites on SQLite, giving each the driver as its single
 * parameter and its name as test suffix.
 */
#include "DriverTests.h"

namespace admintest {

INSTANTIATE_TEST_SUITE_P(Sqlite, EndToEnd, testing::Values(testsupport::Driver::kSqlite),
                         [](const auto& info) { return testsupport::DriverName(info.param); });
INSTANTIATE_TEST_SUITE_P(Sqlite, DatabaseReading, testing::Values(testsupport::Driver::kSqlite),
                         [](const auto& info) { return testsupport::DriverName(info.param); });

}  // namespace admintest
