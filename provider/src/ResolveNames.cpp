// Name resolution of a container: each unresolved entry's typed display
// name is looked up in the container's own contents rows.
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "ABContainer.h"
#include "Conventions.h"
#include "NameMatch.h"
#include "mapi/memory.h"
#include "mapi/util.h"

namespace mtadbk {
namespace {

constexpr ULONG kDisplayNameColumn = 6;

using RowSetPtr = mapi::MAPIBlock<SRowSet>;
using ValuesPtr = std::unique_ptr<SPropValue, MapiBlockDeleter>;

// Finds the row that the typed name names: S_OK with its values taken out
// of the row set, MAPI_E_AMBIGUOUS_RECIP or MAPI_E_NOT_FOUND.
HRESULT LookUpName(LPMAPITABLE lpView, const char* pszTyped, ULONG* pcValues, ValuesPtr* pValues) {
    // The restriction only narrows the search to rows whose display name contains the first typed
    // word, case ignored; MatchName judges what is left. pattern points into key, so key must live
    // until the query is done.
    std::string key = FirstWord(pszTyped);
    SPropValue pattern{};
    pattern.ulPropTag = PR_DISPLAY_NAME;
    pattern.Value.lpszA = key.data();
    SRestriction restriction{};
    restriction.rt = RES_CONTENT;
    restriction.res.resContent.ulFuzzyLevel = FL_SUBSTRING | FL_IGNORECASE;
    restriction.res.resContent.ulPropTag = PR_DISPLAY_NAME;
    restriction.res.resContent.lpProp = &pattern;
    LPSRowSet lpRows = nullptr;
    // A table that cannot be read finds no name; running out of memory is
    // a failure of the call, not an absent name.
    if (HRESULT hr = HrQueryAllRows(lpView, nullptr, &restriction, nullptr, 0, &lpRows);
        FAILED(hr)) {
        return hr == MAPI_E_NOT_ENOUGH_MEMORY ? hr : MAPI_E_NOT_FOUND;
    }
    RowSetPtr rows(lpRows);
    // A single exact match beats any number of partial ones. Counts of 1 exact and 3 partial give
    // the exact row, 0 and 1 the partial row, 0 and 2 an ambiguous name, 0 and 0 no name.
    int exact = 0, partial = 0;
    SRow* pExact = nullptr;
    SRow* pPartial = nullptr;
    // A second exact match already makes the name ambiguous, so the loop ends there.
    for (ULONG r = 0; r < rows->cRows && exact < 2; ++r) {
        SRow& row = rows->aRow[r];
        LPSPropValue name = PpropFindProp(row.lpProps, row.cValues, PR_DISPLAY_NAME);
        if (!name || !name->Value.lpszA) {
            continue;
        }
        switch (MatchName(pszTyped, name->Value.lpszA)) {
            case kExactMatch:
                if (exact++ == 0) {
                    pExact = &row;
                }
                break;
            case kPartialMatch:
                ++partial;
                pPartial = &row;
                break;
            case kNoMatch:
                break;
        }
    }
    SRow* pFound = nullptr;
    if (exact == 1) {
        pFound = pExact;
    } else if (exact == 0 && partial == 1) {
        pFound = pPartial;
    } else if (exact >= 2 || partial >= 2) {
        return MAPI_E_AMBIGUOUS_RECIP;
    } else {
        return MAPI_E_NOT_FOUND;
    }
    *pcValues = pFound->cValues;
    // The values pass to the caller. Clearing the row's pointer and count keeps the row set from
    // freeing them when rows goes out of scope.
    pValues->reset(pFound->lpProps);
    pFound->lpProps = nullptr;
    pFound->cValues = 0;
    return S_OK;
}

// Compares whole tags, type included, with the first nine entries of the list.
bool IsContentsColumn(ULONG ulPropTag) {
    const ULONG* begin = kContentsColumns.aulPropTag;
    return std::find(begin, begin + 9, ulPropTag) != begin + 9;
}

// The type must match as well. A column that MAPI could not deliver carries PT_ERROR in its tag
// and is therefore not found, which sends MergeRow on to its next source.
const SPropValue* FindExact(const SPropValue* lpValues, ULONG cValues, ULONG ulPropTag) {
    for (ULONG i = 0; i < cValues; ++i) {
        if (lpValues[i].ulPropTag == ulPropTag) {
            return &lpValues[i];
        }
    }
    return nullptr;
}

// Gives the entry one value per tag: its own tags first, then the contents
// columns it lacks. The row's values win for the columns that identify the
// row (all but the display name, which stays as typed).
HRESULT MergeRow(ADRENTRY* pEntry, const SPropValue* lpRow, ULONG cRow) {
    // One slot per tag: a tag repeated in the entry shrinks to one, and FindExact later takes its
    // first value. With nine contents columns, an entry of 3 distinct tags, 1 of them a contents
    // column, ends up with 3 + 8 = 11 slots.
    std::vector<ULONG> tags;
    for (ULONG i = 0; i < pEntry->cValues; ++i) {
        if (std::find(tags.begin(), tags.end(), pEntry->rgPropVals[i].ulPropTag) == tags.end()) {
            tags.push_back(pEntry->rgPropVals[i].ulPropTag);
        }
    }
    for (ULONG column : kContentsColumns.aulPropTag) {
        if (std::find(tags.begin(), tags.end(), column) == tags.end()) {
            tags.push_back(column);
        }
    }
    if (tags.size() > ULONG_MAX / sizeof(SPropValue)) {
        return MAPI_E_INVALID_PARAMETER;
    }
    LPVOID block = nullptr;
    if (HRESULT hr = AllocateBuffer(tags.size() * sizeof(SPropValue), &block); FAILED(hr)) {
        return hr;
    }
    ValuesPtr merged(static_cast<LPSPropValue>(block));
    for (std::size_t slot = 0; slot < tags.size(); ++slot) {
        const ULONG tag = tags[slot];
        // For a contents column other than the display name the row is asked first and the entry
        // second; for other tags the entry comes first. A typed "smith" thus stays in
        // PR_DISPLAY_NAME even though the row says "John Smith".
        const SPropValue* source = nullptr;
        if (tag != PR_DISPLAY_NAME && IsContentsColumn(tag)) {
            source = FindExact(lpRow, cRow, tag);
            if (source && PROP_TYPE(source->ulPropTag) == PT_ERROR) {
                source = nullptr;
            }
        }
        if (!source) {
            source = FindExact(pEntry->rgPropVals, pEntry->cValues, tag);
        }
        if (!source) {
            source = FindExact(lpRow, cRow, tag);
        }
        SPropValue& target = merged.get()[slot];
        if (!source) {
            // Neither side has this column. The slot is still counted in cValues, so it must hold
            // a valid tag.
            target.ulPropTag = PR_NULL;
            continue;
        }
        // Copied strings and binaries belong to the merged block, so this early return frees them
        // all and the entry keeps its old values.
        if (FAILED(PropCopyMore(&target, const_cast<SPropValue*>(source), AllocateMoreRoutine(),
                                merged.get()))) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
    }
    // The old values served as a source until here and cannot be freed sooner. Nothing can fail
    // from now on, so pointer and count change together.
    FreeBuffer(pEntry->rgPropVals);
    pEntry->rgPropVals = merged.release();
    pEntry->cValues = static_cast<ULONG>(tags.size());
    return S_OK;
}

}  // namespace

// Tries only the entries flagged MAPI_UNRESOLVED. A name that is not found keeps that flag, so
// another container can still try it. Any other failure also leaves the flag but is remembered
// while the loop goes on, and the last one is returned.
HRESULT CABContainer::ResolveNames(LPSPropTagArray lpPropTagArray, ULONG ulFlags,
                                   LPADRLIST lpAdrList, LPFlagList lpFlagList) {
    if (HRESULT hr =
            Validate_IABContainer_ResolveNames(lpPropTagArray, ulFlags, lpAdrList, lpFlagList);
        FAILED(hr)) {
        return hr;
    }
    if (ulFlags & MAPI_UNICODE) {
        return MAPI_E_BAD_CHARWIDTH;
    }
    // Flag i belongs to entry i, so both lists must have the same length.
    if (!lpAdrList || !lpFlagList || lpAdrList->cEntries != lpFlagList->cFlags) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return mapi::Guarded([&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The view is made on first need and kept for later calls. It is stored only once its
        // columns are set, so a failed attempt is repeated next time. The lock covers the lookups
        // too, because the calls share this one view.
        if (!m_resolveView) {
            LPMAPITABLE lpView = nullptr;
            if (HRESULT hr = ContentsView(&lpView); FAILED(hr)) {
                return hr;
            }
            mapi::ComPtr<IMAPITable> view(lpView);
            if (HRESULT hr = view->SetColumns(kContentsColumns.get(), TBL_BATCH); FAILED(hr)) {
                return hr;
            }
            m_resolveView = std::move(view);
        }
        IMAPITable* view = m_resolveView.get();
        HRESULT result = S_OK;
        for (ULONG i = 0; i < lpFlagList->cFlags; ++i) {
            if (lpFlagList->ulFlag[i] != MAPI_UNRESOLVED) {
                continue;
            }
            ADRENTRY& entry = lpAdrList->aEntries[i];
            // Only an 8-bit name counts; a wide one is not this provider's.
            LPSPropValue name =
                entry.rgPropVals ? PpropFindProp(entry.rgPropVals, entry.cValues, PR_DISPLAY_NAME)
                                 : nullptr;
            if (!name || !name->Value.lpszA) {
                continue;
            }
            ULONG cRow = 0;
            ValuesPtr row;
            HRESULT hr = LookUpName(view, name->Value.lpszA, &cRow, &row);
            if (hr == MAPI_E_NOT_FOUND) {
                continue;
            }
            if (hr == MAPI_E_AMBIGUOUS_RECIP) {
                lpFlagList->ulFlag[i] = MAPI_AMBIGUOUS;
                continue;
            }
            if (SUCCEEDED(hr)) {
                hr = MergeRow(&entry, row.get(), cRow);
            }
            if (SUCCEEDED(hr)) {
                lpFlagList->ulFlag[i] = MAPI_RESOLVED;
            } else {
                result = hr;
            }
        }
        return result;
    });
}

}  // namespace mtadbk
