/*
 * Runs the EndToEnd and DatabaseReading suites on PostgreSQL, giving each the driver as its single
 * parameter and its name as test suffix.
 */
#include "DriverTests.h"

namespace admintest {

INSTANTIATE_TEST_SUITE_P(Postgres, EndToEnd, testing::Values(testsupport::Driver::kPostgres),
                         [](const auto& info) { return testsupport::DriverName(info.param); });
INSTANTIATE_TEST_SUITE_P(Postgres, DatabaseReading, testing::Values(testsupport::Driver::kPostgres),
                         [](const auto& info) { return testsupport::DriverName(info.param); });

}  // namespace admintest
