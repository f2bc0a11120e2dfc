// End-to-end fixture for CQueryAccess: a database of its own built from the
// sample staff script on one driver, and profile files written beside it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mtprof32/Archive.h"
#include "mtprof32/QueryAccess.h"
#include "testsupport/testsupport.h"

namespace profile_test {

// Writes `model` as a profile file at `path`.
inline void WriteProfile(CDataManager& model, const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    ASSERT_NE(file, nullptr) << path;
    CArchive archive(file.get(), CArchive::Mode::kStore);
    ASSERT_TRUE(model.Serialize(archive));
    ASSERT_TRUE(archive.Close());
}

// The staff profile: surname, given name and e-mail of people with a
// department, in person order. The tree: the root (no condition), the
// containers Sales (0x1) and Engineering (0x101), and below Sales the
// distribution list of its senior grades (0x2).
inline void FillStaffProfile(CDataManager& model, const std::string& alias) {
    model.m_strDataSource = alias;
    model.m_strOrderBy = "people.person_id";
    model.AddPropToMap(new CPropExp(101, 0x3001001E, "people.surname"));
    model.AddPropToMap(new CPropExp(102, 0x3A06001E, "people.given_name"));
    model.AddPropToMap(new CPropExp(103, 0x3003001E, "people.email"));
    model.AddTable("people");
    model.AddTable("departments");
    model.AddJoin(new CJoinExp("people.dept_id", "departments.dept_id", "="));
    model.AddContainer(new CContExp(0, kContainerType, "Staff", ""));
    model.AddContainer(new CContExp(0x1, kContainerType, "Sales", "departments.name = 'Sales'"));
    model.AddContainer(
        new CContExp(0x101, kContainerType, "Engineering", "departments.name = 'Engineering'"));
    model.AddContainer(
        new CContExp(0x2, kDistributionListType, "Senior sales", "people.grade <= 3"));
}

// Text of column `column` of the current row.
inline std::string ColumnText(CQueryAccess& query, int column) {
    CBdeFieldValue value;
    EXPECT_EQ(query.GetFieldValue(column, &value), 0);
    EXPECT_TRUE(value.m_nType == 1 || value.m_nType == 9) << value.m_nType;
    return value.m_pData != nullptr ? std::string(value.m_pData) : std::string();
}

// Column `column` of every remaining row.
inline std::vector<std::string> RemainingRows(CQueryAccess& query, int column) {
    std::vector<std::string> rows;
    unsigned short result;
    while ((result = query.GetNextRecord()) == 0) {
        rows.push_back(ColumnText(query, column));
    }
    EXPECT_EQ(result, DBIERR_EOF);
    return rows;
}

class QueryAccessEndToEnd : public testing::TestWithParam<testsupport::Driver> {
protected:
    QueryAccessEndToEnd()
        : m_Database(m_Environment, GetParam(), "profiledb", testsupport::StaffScript()) {}

    // A staff profile file on alias "profiledb", changed by `edit` first.
    template <typename Edit>
    std::string StaffProfile(const std::string& name, Edit edit) {
        CDataManager model;
        FillStaffProfile(model, "profiledb");
        edit(model);
        std::string path = m_Environment.File(name);
        WriteProfile(model, path);
        return path;
    }
    std::string StaffProfile(const std::string& name) {
        return StaffProfile(name, [](CDataManager&) {});
    }

    const char* Password() const { return m_Database.Password(); }

    // The engine's text for opening `alias` read-only, as CQueryAccess
    // reports it.
    std::string OpenErrorText(const char* alias) {
        CBdeDatabase database;
        unsigned short result = database.Open(alias, nullptr, dbiREADONLY, dbiOPENSHARED,
                                              Password(), 0, nullptr, nullptr);
        EXPECT_NE(result, 0);
        return database.GetErrorString(result);
    }

    testsupport::EngineEnvironment m_Environment;
    testsupport::TestDatabase m_Database;
};

}  // namespace profile_test
