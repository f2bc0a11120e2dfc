// The administrator's tests that read a database, run per engine driver:
// their bodies are e2e_test.cpp and database_reading_test.cpp;
// driver_sqlite_test.cpp and driver_pg_test.cpp run them on SQLite and on
// the PostgreSQL fixture.
#pragma once

#include "AdminTestSupport.h"

namespace admintest {

class EndToEnd : public AdminTest, public testing::WithParamInterface<testsupport::Driver> {};
class DatabaseReading : public AdminTest,
                        public testing::WithParamInterface<testsupport::Driver> {};

}  // namespace admintest
