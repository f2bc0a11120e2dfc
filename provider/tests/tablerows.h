// Reading a MAPI table's rows in the provider's tests: every row at once,
// owned, and the text of one column. Needs only the MAPI subsystem, so the
// sample's test can use it without the fixture's profile library.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapi/memory.h"
#include "mapi/util.h"

namespace providertest {

using RowSetPtr = mapi::MAPIBlock<SRowSet>;
using ValuesPtr = mapi::MAPIBlock<SPropValue>;

// Every row of a table with the given columns (null: its own).
inline RowSetPtr AllRows(IMAPITable* table, LPSPropTagArray columns = nullptr) {
    LPSRowSet rows = nullptr;
    EXPECT_EQ(HrQueryAllRows(table, columns, nullptr, nullptr, 0, &rows), S_OK);
    return RowSetPtr(rows);
}

// The string column `tag` of one row ("" where it has none).
inline std::string TextOf(const SRow& row, ULONG tag) {
    LPSPropValue value = PpropFindProp(row.lpProps, row.cValues, tag);
    return value && PROP_TYPE(value->ulPropTag) == PT_STRING8 ? value->Value.lpszA : "";
}

// The string column `tag` of every row.
inline std::vector<std::string> Column(const SRowSet& rows, ULONG tag) {
    std::vector<std::string> texts;
    for (ULONG r = 0; r < rows.cRows; ++r) {
        texts.push_back(TextOf(rows.aRow[r], tag));
    }
    return texts;
}

}  // namespace providertest
