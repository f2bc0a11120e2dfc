// Utilities over property objects, tables, row sets and advise sinks.
#include "mapi/util.h"

#include <cstdio>
#include <new>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/objectbase.h"

// Wraps common MAPI calls so that callers get back one value, one row set or one result code. The
// single-property helpers turn an error reported inside a successful call into the returned
// HRESULT. HrQueryAllRows sets up a table and gathers its rows in chunks into one set, which
// FreeProws releases row by row. HrAllocAdviseSink makes a counted object that passes
// notifications to a plain callback. Out pointers are cleared before the work starts, so a failed
// call leaves null there.
HRESULT HrGetOneProp(LPMAPIPROP lpMAPIProp, ULONG ulPropTag, LPSPropValue* lppProp) {
    if (!lppProp) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppProp = nullptr;
    if (!lpMAPIProp) {
        return MAPI_E_INVALID_PARAMETER;
    }
    SizedSPropTagArray<1> tags = {1, {ulPropTag}};
    ULONG cValues = 0;
    LPSPropValue lpValues = nullptr;
    HRESULT hr = lpMAPIProp->GetProps(tags.get(), 0, &cValues, &lpValues);
    if (FAILED(hr)) {
        return hr;
    }
    if (!lpValues || cValues != 1) {
        MAPIFreeBuffer(lpValues);
        return MAPI_E_CALL_FAILED;
    }
    // GetProps can succeed as a whole and still report this property as an error value. If the
    // code inside is not itself a failure, MAPI_E_NOT_FOUND keeps the caller from taking it for
    // success.
    if (PROP_TYPE(lpValues->ulPropTag) == PT_ERROR) {
        HRESULT hrValue = lpValues->Value.err;
        MAPIFreeBuffer(lpValues);
        return FAILED(hrValue) ? hrValue : MAPI_E_NOT_FOUND;
    }
    *lppProp = lpValues;
    return S_OK;
}

HRESULT HrSetOneProp(LPMAPIPROP lpMAPIProp, LPSPropValue lpProp) {
    if (!lpMAPIProp || !lpProp) {
        return MAPI_E_INVALID_PARAMETER;
    }
    LPSPropProblemArray lpProblems = nullptr;
    HRESULT hr = lpMAPIProp->SetProps(1, lpProp, &lpProblems);
    // SetProps can succeed yet refuse the property, and then says so only in the problem array.
    // With one property sent, the first entry is the one that matters.
    if (SUCCEEDED(hr) && lpProblems && lpProblems->cProblem > 0) {
        hr = lpProblems->aProblem[0].scode;
    }
    MAPIFreeBuffer(lpProblems);
    return hr;
}

// Any result other than S_OK counts as absent, a null object included.
BOOL FPropExists(LPMAPIPROP lpMAPIProp, ULONG ulPropTag) {
    LPSPropValue lpValue = nullptr;
    if (HrGetOneProp(lpMAPIProp, ulPropTag, &lpValue) != S_OK) {
        return FALSE;
    }
    MAPIFreeBuffer(lpValue);
    return TRUE;
}

// Each row's lpProps is a block of its own, so the rows go first, while the set that lists them
// can still be read.
void FreeProws(LPSRowSet lpRows) {
    if (!lpRows) {
        return;
    }
    for (ULONG i = 0; i < lpRows->cRows; ++i) {
        MAPIFreeBuffer(lpRows->aRow[i].lpProps);
    }
    MAPIFreeBuffer(lpRows);
}

void FreePadrlist(LPADRLIST lpAdrList) {
    if (!lpAdrList) {
        return;
    }
    for (ULONG i = 0; i < lpAdrList->cEntries; ++i) {
        MAPIFreeBuffer(lpAdrList->aEntries[i].rgPropVals);
    }
    MAPIFreeBuffer(lpAdrList);
}

std::string mapi::HexCode(ULONG value) {
    // The text takes 10 characters and a terminator, so 16 bytes suffice; 255 gives 0x000000FF.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

void mapi::MAPIBlockFree::operator()(SRowSet* p) const noexcept {
    FreeProws(p);
}

void mapi::MAPIBlockFree::operator()(ADRLIST* p) const noexcept {
    FreePadrlist(p);
}

// A crowsMax of 0 means no limit. The columns, restriction and sort order set here stay on the
// table after the call.
HRESULT HrQueryAllRows(LPMAPITABLE lpTable, LPSPropTagArray lpPropTags,
                       LPSRestriction lpRestriction, LPSSortOrderSet lpSortOrderSet, LONG crowsMax,
                       LPSRowSet* lppRows) {
    if (!lppRows) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppRows = nullptr;
    if (!lpTable || crowsMax < 0) {
        return MAPI_E_INVALID_PARAMETER;
    }
    HRESULT hr = S_OK;
    // TBL_BATCH lets the table put the work off, so an error in these three steps may not show
    // until SeekRow or QueryRows.
    if (lpPropTags && FAILED(hr = lpTable->SetColumns(lpPropTags, TBL_BATCH))) {
        return hr;
    }
    if (lpRestriction && FAILED(hr = lpTable->Restrict(lpRestriction, TBL_BATCH))) {
        return hr;
    }
    if (lpSortOrderSet && FAILED(hr = lpTable->SortTable(lpSortOrderSet, TBL_BATCH))) {
        return hr;
    }
    if (FAILED(hr = lpTable->SeekRow(BOOKMARK_BEGINNING, 0, nullptr))) {
        return hr;
    }

    // Rows move from each chunk into the result; the chunks' own blocks go.
    std::vector<SRow> rows;
    auto freeRows = [&rows] {
        for (SRow& row : rows) {
            MAPIFreeBuffer(row.lpProps);
        }
    };
    constexpr LONG kChunk = 512;
    for (;;) {
        LPSRowSet lpChunk = nullptr;
        // QueryRows may return fewer rows than asked for, so only an empty or null chunk ends the
        // loop.
        hr = lpTable->QueryRows(kChunk, 0, &lpChunk);
        if (FAILED(hr)) {
            freeRows();
            return hr;
        }
        if (!lpChunk) {
            break;
        }
        const ULONG cRows = lpChunk->cRows;
        try {
            // This copies the SRow entries but not their values. If the vector cannot grow, the
            // chunk still owns its rows, so both it and the rows gathered so far are freed.
            rows.insert(rows.end(), lpChunk->aRow, lpChunk->aRow + cRows);
        } catch (const std::bad_alloc&) {
            FreeProws(lpChunk);
            freeRows();
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        // Only the chunk's own block is freed, since its lpProps pointers now belong to rows;
        // FreeProws here would leave them dangling.
        MAPIFreeBuffer(lpChunk);
        if (cRows == 0) {
            break;
        }
        // The limit is tested after each chunk, and going over it fails the call instead of
        // cutting the result short. With a limit of 1000, the second full chunk makes 1024 rows
        // and everything is freed.
        if (crowsMax > 0 && rows.size() > static_cast<std::size_t>(crowsMax)) {
            freeRows();
            return MAPI_E_TABLE_TOO_BIG;
        }
    }
    LPVOID block = nullptr;
    SCODE sc = MAPIAllocateBuffer(CbNewSRowSet(static_cast<ULONG>(rows.size())), &block);
    if (sc != S_OK) {
        freeRows();
        return sc;
    }
    auto* lpRows = static_cast<LPSRowSet>(block);
    // An empty table still yields a set, with cRows 0, that the caller has to free.
    lpRows->cRows = static_cast<ULONG>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        lpRows->aRow[i] = rows[i];
    }
    *lppRows = lpRows;
    return S_OK;
}

namespace {

class CAdviseSink final : public mapi::CObjectBase<IMAPIAdviseSink> {
public:
    CAdviseSink(LPNOTIFCALLBACK lpfnCallback, LPVOID lpvContext)
        : m_lpfnCallback(lpfnCallback), m_lpvContext(lpvContext) {}

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPIAdviseSink});
    }
    ULONG OnNotify(ULONG cNotif, LPNOTIFICATION lpNotifications) override {
        // The callback is called without a null test because HrAllocAdviseSink refuses a null one.
        return static_cast<ULONG>(m_lpfnCallback(m_lpvContext, cNotif, lpNotifications));
    }

private:
    LPNOTIFCALLBACK m_lpfnCallback;
    // Handed back to the callback as it came and not freed here, so it must outlive the sink.
    LPVOID m_lpvContext;
};

}  // namespace

HRESULT HrAllocAdviseSink(LPNOTIFCALLBACK lpfnCallback, LPVOID lpvContext,
                          LPMAPIADVISESINK* lppAdviseSink) {
    if (!lppAdviseSink) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppAdviseSink = nullptr;
    if (!lpfnCallback) {
        return MAPI_E_INVALID_PARAMETER;
    }
    auto* sink = new (std::nothrow) CAdviseSink(lpfnCallback, lpvContext);
    if (!sink) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    // This reference belongs to the caller, who gives it up with Release.
    sink->AddRef();
    *lppAdviseSink = sink;
    return S_OK;
}

ULONG UlRelease(LPVOID lpUnk) {
    // A null pointer gives 0, the same result as releasing the last reference.
    return lpUnk ? static_cast<LPUNKNOWN>(lpUnk)->Release() : 0;
}
