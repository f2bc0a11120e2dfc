// Small helpers for the core tests: value builders and owners of MAPI
// blocks.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/interfaces.h"
#include "mapi/memory.h"
#include "mapi/util.h"

namespace mapitest {

// The library's owner of MAPI blocks (a row set goes with FreeProws).
template <class T>
using Block = mapi::MAPIBlock<T>;
using Rows = mapi::MAPIBlock<SRowSet>;

// A row set the test fills with rows whose values it owns: the set alone is
// one MAPI block, freed by itself (not with FreeProws).
class RowList {
public:
    explicit RowList(ULONG cRows) {
        LPVOID p = nullptr;
        EXPECT_EQ(MAPIAllocateBuffer(CbNewSRowSet(cRows), &p), S_OK);
        m_block.reset(p);
        get()->cRows = cRows;
    }
    SRowSet* get() const { return static_cast<SRowSet*>(m_block.get()); }
    SRowSet* operator->() const { return get(); }

private:
    Block<void> m_block;
};

inline SPropValue Str(ULONG tag, const char* text) {
    SPropValue v{};
    v.ulPropTag = tag;
    v.Value.lpszA = const_cast<char*>(text);
    return v;
}
inline SPropValue Long(ULONG tag, LONG value) {
    SPropValue v{};
    v.ulPropTag = tag;
    v.Value.l = value;
    return v;
}
// The value points into bytes, which must outlive it.
inline SPropValue Bin(ULONG tag, const std::string& bytes) {
    SPropValue v{};
    v.ulPropTag = tag;
    v.Value.bin.cb = static_cast<ULONG>(bytes.size());
    v.Value.bin.lpb = reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data()));
    return v;
}
inline SPropValue Bool(ULONG tag, bool value) {
    SPropValue v{};
    v.ulPropTag = tag;
    v.Value.b = value ? 1 : 0;
    return v;
}

// A tag array owned by the test.
inline Block<SPropTagArray> Tags(std::initializer_list<ULONG> tags) {
    LPVOID p = nullptr;
    EXPECT_EQ(MAPIAllocateBuffer(CbNewSPropTagArray(static_cast<ULONG>(tags.size())), &p), S_OK);
    auto* lpTags = static_cast<LPSPropTagArray>(p);
    lpTags->cValues = 0;
    for (ULONG tag : tags) {
        lpTags->aulPropTag[lpTags->cValues++] = tag;
    }
    return Block<SPropTagArray>(lpTags);
}

// A sort order owned by the test.
inline Block<SSortOrderSet> Sort(std::initializer_list<SSortOrder> sorts) {
    LPVOID p = nullptr;
    EXPECT_EQ(MAPIAllocateBuffer(CbNewSSortOrderSet(static_cast<ULONG>(sorts.size())), &p), S_OK);
    auto* lpSort = static_cast<LPSSortOrderSet>(p);
    lpSort->cSorts = 0;
    lpSort->cCategories = 0;
    lpSort->cExpanded = 0;
    for (const SSortOrder& s : sorts) {
        lpSort->aSort[lpSort->cSorts++] = s;
    }
    return Block<SSortOrderSet>(lpSort);
}

inline const SPropValue* Find(const SRow& row, ULONG tag) {
    return PpropFindProp(row.lpProps, row.cValues, tag);
}

// The string column of each row, in order ("-" for a missing value).
inline std::vector<std::string> Column(const SRowSet* rows, ULONG tag) {
    std::vector<std::string> out;
    if (!rows) {
        return out;
    }
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SPropValue* v = Find(rows->aRow[i], tag);
        out.push_back(v && v->Value.lpszA ? v->Value.lpszA : "-");
    }
    return out;
}

// Counts MAPI blocks alive over a test's scope.
class LeakCheck {
public:
    LeakCheck() : m_ulBefore(MAPILiveBlockCount()) {}
    ~LeakCheck() { EXPECT_EQ(MAPILiveBlockCount(), m_ulBefore) << "MAPI blocks leaked"; }

private:
    ULONG m_ulBefore;
};

}  // namespace mapitest
