// Test fixtures of the library: a database of every field kind on each
// driver, opened through the library.
#ifndef MTDB32_TESTS_FIXTURE_H_
#define MTDB32_TESTS_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dbi.h"
#include "mtdb32/mtdb32.h"
#include "testsupport/testsupport.h"

namespace mtdb32test {

using testsupport::Driver;

// 5000 characters: longer than any field length and than a record's inline part.
inline std::string LongText() {
    std::string text;
    for (int i = 0; i < 500; ++i) {
        text += "0123456789";
    }
    return text;
}

// Ten characters, twenty bytes in UTF-8: longer in bytes than VARCHAR(10).
inline const char* kWideText = "ÄÖÜäöüßÉÈÊ";

// A table of one column per field kind; row 1 holds values, row 2 holds
// long texts and blanks.
inline std::string KindsSql(Driver driver) {
    bool pg = driver == Driver::kPostgres;
    std::string sql =
        "CREATE TABLE kinds (id INTEGER PRIMARY KEY, label VARCHAR(10), small SMALLINT,"
        " whole INTEGER, code " +
        std::string(pg ? "BIT(32)" : "BINARY(4)") + ", born DATE, photo " +
        (pg ? "BYTEA" : "BLOB") +
        ", active BOOLEAN, ratio REAL, amount NUMERIC(10,2), alarm TIME, stamp TIMESTAMP,"
        " big BIGINT, notes TEXT);\n";
    sql += "INSERT INTO kinds VALUES (1, 'short', -2, 2000000000, " +
           std::string(pg ? "B'00000001000000100000001100000100'" : "x'01020304'") +
           ", '2024-02-29', " + (pg ? "'\\x00ff'" : "x'00ff'") +
           ", TRUE, 0.5, 12.50, '07:30:00', '2024-02-29 07:30:00', 9000000000, 'note');\n";
    sql += "INSERT INTO kinds (id, label, notes) VALUES (2, '" + std::string(kWideText) + "', '" +
           LongText() + "');\n";
    return sql;
}

// Runs each test once per driver; the parameter names the driver.
class DriverTest : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        m_pDatabase = std::make_unique<testsupport::TestDatabase>(m_env, GetParam(), "db",
                                                                  KindsSql(GetParam()));
        m_pDatabase->AddOwnerAlias("db_owner");
    }

    // Opens the database into `database`: read-only as alias "db"; read-write
    // as "db_owner", whose login may write.
    unsigned short OpenDb(CBdeDatabase& database, DBIOpenMode mode = dbiREADONLY) {
        if (mode == dbiREADWRITE) {
            return database.Open("db_owner", nullptr, mode, dbiOPENSHARED,
                                 m_pDatabase->OwnerPassword(), 0, nullptr, nullptr);
        }
        return database.Open("db", nullptr, mode, dbiOPENSHARED, Password(), 0, nullptr, nullptr);
    }

    const char* Password() const { return m_pDatabase->Password(); }
    bool IsPostgres() const { return GetParam() == Driver::kPostgres; }

    testsupport::EngineEnvironment m_env;
    std::unique_ptr<testsupport::TestDatabase> m_pDatabase;
};

inline std::string DriverParamName(const ::testing::TestParamInfo<Driver>& info) {
    return testsupport::DriverName(info.param);
}

#define MTDB32_DRIVERS(fixture)                                                     \
    INSTANTIATE_TEST_SUITE_P(Drivers, fixture,                                      \
                             ::testing::Values(Driver::kSqlite, Driver::kPostgres), \
                             ::mtdb32test::DriverParamName)

// Engine starts so far in this process.
inline std::uint32_t InitCount() {
    SYSInfo info{};
    DbiGetSysInfo(&info);
    return info.iInitCount;
}

}  // namespace mtdb32test

#endif  // MTDB32_TESTS_FIXTURE_H_
