// Engine tests: a started engine and a database of each driver.
#ifndef ENGINE_TESTS_ENGINE_FIXTURE_H_
#define ENGINE_TESTS_ENGINE_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dbi.h"
#include "testsupport/testsupport.h"

namespace enginetest {

using testsupport::Driver;

// The text the engine gives for `code` on this thread.
inline std::string Text(DBIResult code) {
    char buffer[DBIMAXMSGLEN + 1];
    DbiGetErrorString(code, buffer);
    return buffer;
}

// Runs `sql` on `db`; on success *cell (when given) is the first column of
// the first row as raw bytes ("" for a blank value or no rows).
inline DBIResult RunStatement(hDBIDb db, const std::string& sql, std::string* cell = nullptr) {
    hDBICur cursor = nullptr;
    DBIResult result = DbiQExecDirect(db, qrylangSQL, sql.c_str(), &cursor);
    if (result != DBIERR_NONE || cursor == nullptr) {
        return result;
    }
    CURProps props{};
    EXPECT_EQ(DbiGetCursorProps(cursor, &props), 0);
    std::vector<unsigned char> record(props.iRecBufSize);
    if (cell != nullptr) {
        cell->clear();
        if (DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr) == 0) {
            const unsigned char* data = nullptr;
            std::uint32_t length = 0;
            int blank = 0;
            EXPECT_EQ(DbiGetFieldData(cursor, 1, record.data(), &data, &length, &blank), 0);
            cell->assign(reinterpret_cast<const char*>(data), blank ? 0 : length);
        }
    }
    EXPECT_EQ(DbiCloseCursor(&cursor), 0);
    return result;
}

// Starts the engine with a test configuration; exits it afterwards.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DbiInit(DBIINTFVER, nullptr), 0); }
    void TearDown() override { DbiExit(); }

    testsupport::EngineEnvironment m_env;
};

// An engine test run once per driver over a database built from Sql().
class DriverTest : public ::testing::TestWithParam<Driver> {
protected:
    virtual std::string Sql() const { return testsupport::StaffScript(); }

    void SetUp() override {
        ASSERT_EQ(DbiInit(DBIINTFVER, nullptr), 0);
        m_pDatabase = std::make_unique<testsupport::TestDatabase>(m_env, GetParam(), "db", Sql());
        DBIResult result = DbiOpenDatabase("db", nullptr, dbiREADONLY, dbiOPENSHARED,
                                           m_pDatabase->Password(), 0, nullptr, nullptr, &m_hDb);
        ASSERT_EQ(result, 0) << Text(result);
    }

    void TearDown() override {
        if (m_hDb != nullptr) {
            DbiCloseDatabase(&m_hDb);
        }
        DbiExit();
    }

    bool IsPostgres() const { return GetParam() == Driver::kPostgres; }

    testsupport::EngineEnvironment m_env;
    std::unique_ptr<testsupport::TestDatabase> m_pDatabase;
    hDBIDb m_hDb = nullptr;
};

inline std::string DriverParamName(const ::testing::TestParamInfo<Driver>& info) {
    return testsupport::DriverName(info.param);
}

#define ENGINE_DRIVERS(fixture)                                                     \
    INSTANTIATE_TEST_SUITE_P(Drivers, fixture,                                      \
                             ::testing::Values(Driver::kSqlite, Driver::kPostgres), \
                             ::enginetest::DriverParamName)

}  // namespace enginetest

#endif  // ENGINE_TESTS_ENGINE_FIXTURE_H_
