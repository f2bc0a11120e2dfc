// Small models and helpers shared by the profile tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mtprof32/Archive.h"
#include "mtprof32/DataManager.h"

namespace profile_test {

using Bytes = std::vector<std::uint8_t>;

// "05 53 74" -> {0x05, 0x53, 0x74}; blanks and line breaks are ignored.
inline Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    // The first digit of a pair waits here; -1 means that none is waiting. "53" sets it to 5, then
    // stores 5 * 16 + 3 = 0x53.
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else {
            // A skipped character does not clear a waiting digit, so a pair may be split by
            // blanks. A last digit without a partner is not stored, so the text needs an even
            // number of digits.
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return bytes;
}

// The model of the 162-byte example file: alias Staff, ORDER BY Name, two
// mappings, one join, the root and one distribution list, two tables.
inline void FillWorkedModel(CDataManager& model) {
    model.m_strDataSource = "Staff";
    model.m_strOrderBy = "Name";
    // The order of the Add calls is the order in the file, so moving one changes the expected
    // bytes.
    model.AddPropToMap(new CPropExp(101, 0x3A00001E, "Code"));
    model.AddPropToMap(new CPropExp(102, 0x3002001E, "Kind"));
    model.AddJoin(new CJoinExp("Staff.Dept", "Dept.Id", "="));
    model.AddContainer(new CContExp(0, kContainerType, "All", ""));
    // ID 1 is level 1, number 0, parent number 0, which makes this item the first child of the
    // root.
    model.AddContainer(new CContExp(1, kDistributionListType, "Sales", "Dept.Name = 'Sales'"));
    model.AddTable("Staff");
    model.AddTable("Dept");
}

// Parsed on the first call and then shared by reference. The literal follows the order in which
// CDataManager::Serialize writes FillWorkedModel's data, so a change to the model or to the format
// has to be made here too. Being a literal, it checks the writer against something other than its
// own output.
inline const Bytes& WorkedFileBytes() {
    static const Bytes bytes = FromHex(
        "05 53 74 61 66 66"
        "04 4E 61 6D 65"
        "02 00"
        "FF FF 01 00 08 00 43 50 72 6F 70 45 78 70"
        "65 00 1E 00 00 3A"
        "04 43 6F 64 65"
        "01 80"
        "66 00 1E 00 02 30"
        "04 4B 69 6E 64"
        "01 00"
        "FF FF 01 00 08 00 43 4A 6F 69 6E 45 78 70"
        "0A 53 74 61 66 66 2E 44 65 70 74"
        "07 44 65 70 74 2E 49 64"
        "01 3D"
        "02 00"
        "FF FF 01 00 08 00 43 43 6F 6E 74 45 78 70"
        "00 00 00 00 00 00"
        "03 41 6C 6C"
        "00"
        "06 80"
        "01 00 00 00 01 00"
        "05 53 61 6C 65 73"
        "13 44 65 70 74 2E 4E 61 6D 65 20 3D 20 27 53 61 6C 65 73 27"
        "02 00"
        "05 53 74 61 66 66"
        "04 44 65 70 74");
    return bytes;
}

// The bytes the model writes.
inline Bytes Store(CDataManager& model) {
    // The model is not const because Serialize is also the method that loads. The checks are
    // EXPECT, not ASSERT, since an ASSERT cannot be used in a function that returns a value.
    CArchive archive;
    EXPECT_TRUE(model.Serialize(archive));
    EXPECT_TRUE(archive.Close());
    return archive.GetStoredBytes();
}

// Reads `bytes` into `model`; returns the archive's error.
inline ArchiveError Load(const Bytes& bytes, CDataManager& model) {
    CArchive archive(bytes.data(), bytes.size());
    bool ok = model.Serialize(archive);
    // The result of Serialize and the state of the archive must agree, on good and on damaged
    // input alike. Tests can then judge a load by the returned error alone.
    EXPECT_EQ(ok, archive.IsOk());
    return archive.GetError();
}

// Looks at the six members that the file holds, which is also what a load replaces.
inline bool IsEmptyModel(const CDataManager& model) {
    return model.m_PropsMap.empty() && model.m_Joins.empty() && model.m_Containers.empty() &&
           model.m_Tables.empty() && model.m_strDataSource.empty() && model.m_strOrderBy.empty();
}

// Every field of every record, in order.
inline void ExpectSameModel(const CDataManager& actual, const CDataManager& expected) {
    EXPECT_EQ(actual.m_strDataSource, expected.m_strDataSource);
    EXPECT_EQ(actual.m_strOrderBy, expected.m_strOrderBy);
    EXPECT_EQ(actual.m_Tables, expected.m_Tables);
    // The sizes are asserted because the loop below indexes both arrays. A failed ASSERT leaves
    // this helper only; the calling test goes on.
    ASSERT_EQ(actual.m_PropsMap.size(), expected.m_PropsMap.size());
    // The index is added to each message so that a failure names the record.
    for (int i = 0; i < actual.m_PropsMap.GetSize(); ++i) {
        EXPECT_EQ(actual.m_PropsMap[i]->m_nPropId, expected.m_PropsMap[i]->m_nPropId) << i;
        EXPECT_EQ(actual.m_PropsMap[i]->m_ulPropTag, expected.m_PropsMap[i]->m_ulPropTag) << i;
        EXPECT_EQ(actual.m_PropsMap[i]->m_strExpression, expected.m_PropsMap[i]->m_strExpression)
            << i;
    }
    // Handles are left out on purpose: every CJoinExp draws its own, so two equal models still
    // differ in them.
    ASSERT_EQ(actual.m_Joins.size(), expected.m_Joins.size());
    for (int i = 0; i < actual.m_Joins.GetSize(); ++i) {
        EXPECT_EQ(actual.m_Joins[i]->m_strLeft, expected.m_Joins[i]->m_strLeft) << i;
        EXPECT_EQ(actual.m_Joins[i]->m_strRight, expected.m_Joins[i]->m_strRight) << i;
        EXPECT_EQ(actual.m_Joins[i]->m_strOperator, expected.m_Joins[i]->m_strOperator) << i;
    }
    ASSERT_EQ(actual.m_Containers.size(), expected.m_Containers.size());
    for (int i = 0; i < actual.m_Containers.GetSize(); ++i) {
        const CContExp* a = actual.m_Containers[i];
        const CContExp* e = expected.m_Containers[i];
        EXPECT_EQ(a->m_ulContainerId, e->m_ulContainerId) << i;
        EXPECT_EQ(a->m_nType, e->m_nType) << i;
        EXPECT_EQ(a->m_strName, e->m_strName) << i;
        EXPECT_EQ(a->m_strCondition, e->m_strCondition) << i;
    }
}

}  // namespace profile_test
