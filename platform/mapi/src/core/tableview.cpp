// Views over table data: column set, restriction, sort order, cursor,
// bookmarks and advise sinks. The rows themselves belong to the table data;
// a view keeps pointers to them in its own order (tableview_sync.cpp keeps
// that order in step with the data).
#include <algorithm>
#include <cstring>

#include "mapi/memory.h"
#include "mapi/table.h"
#include "mapi/util.h"
#include "propvalue.h"
#include "tableimpl.h"

namespace mapi::core {

// Gives a client its own window on shared table data: which columns it sees, which rows pass its
// restriction, in what order, and where it stands among them. Calls check their arguments, then
// take the table data's mutex, under which the cursor, bookmarks, sinks and row order are read and
// changed. Restrict and SortTable install their new rule, rebuild the rows and then discard the
// bookmarks, while the seeking and finding calls turn a bookmark into an index through
// ResolveOrigin. QueryRows reads from the cursor and copies each row out through Project, so
// results stay valid after the lock is released.
CTableView::CTableView(CTableData* data, std::vector<SSortOrder> sort, CALLERRELEASE* lpfRelease,
                       ULONG_PTR ulCallerData)
    : m_data(ComPtr<CTableData>::AddRefOf(data)),
      m_lpfRelease(lpfRelease),
      m_ulCallerData(ulCallerData),
      m_columns(data->AllColumns()),
      m_sort(std::move(sort)) {}

// Unregisters under the lock, so the table data cannot notify a view that is half destroyed. The
// inner scope ends the lock before the release callback, which is client code and could deadlock
// by calling back into the table data. m_data still holds its reference then, so the pointer
// handed to the callback is valid.
CTableView::~CTableView() {
    {
        std::lock_guard lock(m_data->Mutex());
        m_data->Unregister(this);
    }
    if (m_lpfRelease) {
        m_lpfRelease(m_ulCallerData, m_data.get(), this);
    }
}

// Turns a client's sort order into a plain list. A null order, like one with no columns, gives an
// empty list, which means the table data's own order. On failure lpOut may hold the columns
// accepted so far, so callers pass a local list and install it only on success.
HRESULT CTableView::ValidateSort(const SSortOrderSet* lpSort, std::vector<SSortOrder>* lpOut) {
    lpOut->clear();
    if (!lpSort) {
        return S_OK;
    }
    // Malformed counts are told apart from unsupported ones: 2 sorts with 3 categories is an
    // invalid parameter, while 2 sorts with 1 category is well formed but too complex.
    if (lpSort->cCategories > lpSort->cSorts || lpSort->cExpanded > lpSort->cCategories) {
        return MAPI_E_INVALID_PARAMETER;
    }
    if (lpSort->cCategories > 0) {
        return MAPI_E_TOO_COMPLEX;  // no categorized views
    }
    for (ULONG i = 0; i < lpSort->cSorts; ++i) {
        const SSortOrder& s = lpSort->aSort[i];
        if (PROP_TYPE(s.ulPropTag) & MV_FLAG) {
            return MAPI_E_TOO_COMPLEX;
        }
        if (s.ulOrder != TABLE_SORT_ASCEND && s.ulOrder != TABLE_SORT_DESCEND) {
            return MAPI_E_TOO_COMPLEX;
        }
        lpOut->push_back(s);
    }
    return S_OK;
}

HRESULT CTableView::QueryInterface(REFIID riid, void** lppvObj) {
    return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPITable});
}

// Records the code and text that GetLastError hands out, and returns the code so that a caller can
// fail in one statement. Call it with the mutex held, since GetLastError reads both fields under
// it.
HRESULT CTableView::Fail(HRESULT hr, std::string text) {
    m_hrLast = hr;
    m_strLastError = std::move(text);
    return hr;
}

// ---------------------------------------------------------------------------
// Ordering and membership

HRESULT CTableView::Project(const RowSlot& slot, LPSPropValue* lppProps, ULONG* lpcValues) const {
    *lppProps = nullptr;
    *lpcValues = 0;
    // The result has exactly one value per column, in column order, so a client can index a row by
    // column position even where the row lacks a value.
    const ULONG cColumns = static_cast<ULONG>(m_columns.size());
    // Each column's value, or a PT_ERROR placeholder, gathered first so
    // that the block is sized once.
    thread_local std::vector<SPropValue> t_values;  // reused: one row after another
    std::vector<SPropValue>& values = t_values;
    values.assign(cColumns, SPropValue{});
    for (ULONG i = 0; i < cColumns; ++i) {
        const ULONG tag = m_columns[i];
        SPropValue& v = values[i];
        // A PR_NULL column is a deliberate gap: it keeps its place in the row and is not looked
        // up.
        if (tag == PR_NULL) {
            v = SPropValue{};
            v.ulPropTag = PR_NULL;
            continue;
        }
        const SPropValue* found = FindValue(slot.lpProps, slot.cValues, tag);
        // A stored error value keeps its own code in the placeholder; a property the row doesn't
        // have gets MAPI_E_NOT_FOUND.
        if (found && PROP_TYPE(found->ulPropTag) != PT_ERROR) {
            // This copies the SPropValue only: strings and binaries still point into the slot's
            // block until ScCopyProps duplicates them. The mutex must therefore stay held
            // throughout.
            v = *found;
        } else {
            v = SPropValue{};
            v.ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(tag));
            v.Value.err = found ? found->Value.err : MAPI_E_NOT_FOUND;
        }
    }
    ULONG cb = 0;
    SCODE sc = ScCountProps(static_cast<int>(cColumns), values.data(), &cb);
    if (sc != S_OK) {
        return sc;
    }
    LPVOID block = nullptr;
    if ((sc = m_data->AllocateBuffer()(cb ? cb : 1, &block)) != S_OK) {
        return sc;
    }
    // Array and pointed-to data land in the one block, so the client frees a row's values with a
    // single call. The out parameters are set after this succeeds and stay null and zero
    // otherwise.
    if ((sc = ScCopyProps(static_cast<int>(cColumns), values.data(), block, nullptr)) != S_OK) {
        MAPIFreeBuffer(block);
        return sc;
    }
    *lppProps = static_cast<LPSPropValue>(block);
    *lpcValues = cColumns;
    return S_OK;
}

// Returns up to lRowCount rows from the cursor, or that many before it when negative, in view
// order either way. With nothing left to read, the answer is S_OK and an empty row set, not an
// error.
HRESULT CTableView::QueryRows(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows) {
    if (!lppRows) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppRows = nullptr;
    if (lRowCount == 0) {
        return MAPI_E_INVALID_PARAMETER;
    }
    if (ulFlags & ~TBL_NOADVANCE) {
        return MAPI_E_UNKNOWN_FLAGS;
    }
    return Guarded([&]() -> HRESULT {
        std::lock_guard lock(m_data->Mutex());
        std::size_t first, count;
        if (lRowCount > 0) {
            // With 10 rows, the cursor at 8 and 5 rows asked for, first is 8 and count is 2. The
            // subtraction is unsigned, so it depends on the cursor being at most Size().
            first = m_cursor;
            count = std::min<std::size_t>(static_cast<std::size_t>(lRowCount),
                                          m_rows.Size() - m_cursor);
        } else {
            // Backward: move back, then read forward.
            const std::size_t back = static_cast<std::size_t>(-static_cast<long long>(lRowCount));
            count = std::min(back, m_cursor);
            first = m_cursor - count;
        }
        LPVOID block = nullptr;
        SCODE sc = m_data->AllocateBuffer()(CbNewSRowSet(static_cast<ULONG>(count)), &block);
        if (sc != S_OK) {
            return sc;
        }
        auto* lpRows = static_cast<LPSRowSet>(block);
        // cRows grows only after a row is complete, so on failure FreeProws sees just the rows
        // that own values.
        lpRows->cRows = 0;
        HRESULT hr = S_OK;
        if (count > 0) {
            m_rows.VisitFrom(first, [&](const ViewRow& shown) {
                SRow& row = lpRows->aRow[lpRows->cRows];
                row.ulAdrEntryPad = 0;
                hr = Project(*shown.slot, &row.lpProps, &row.cValues);
                if (FAILED(hr)) {
                    return false;
                }
                ++lpRows->cRows;
                return lpRows->cRows < count;
            });
        }
        if (FAILED(hr)) {
            FreeProws(lpRows);
            return hr;
        }
        // The cursor moves only once every row has been copied, so a failed call can be repeated
        // from the same place. A backward read leaves it on the first row returned, whatever
        // TBL_NOADVANCE says.
        if (lRowCount < 0) {
            m_cursor = first;
        } else if (!(ulFlags & TBL_NOADVANCE)) {
            m_cursor = first + count;
        }
        *lppRows = lpRows;
        return S_OK;
    });
}

// ---------------------------------------------------------------------------
// Columns, restriction, sort order

HRESULT CTableView::SetColumns(LPSPropTagArray lpPropTagArray, ULONG ulFlags) {
    if (!lpPropTagArray || lpPropTagArray->cValues == 0) {
        return MAPI_E_INVALID_PARAMETER;
    }
    if (ulFlags & ~(TBL_BATCH | TBL_ASYNC)) {
        return MAPI_E_UNKNOWN_FLAGS;
    }
    return Guarded([&]() -> HRESULT {
        // Tags are taken as given, without a check against the known columns; one that no row has
        // comes back from Project as an error value. Rows, cursor and bookmarks are untouched, as
        // columns affect only what is copied out.
        std::vector<ULONG> columns(lpPropTagArray->aulPropTag,
                                   lpPropTagArray->aulPropTag + lpPropTagArray->cValues);
        std::lock_guard lock(m_data->Mutex());
        m_columns = std::move(columns);
        return S_OK;
    });
}

HRESULT CTableView::QueryColumns(ULONG ulFlags, LPSPropTagArray* lpPropTagArray) {
    if (!lpPropTagArray) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lpPropTagArray = nullptr;
    if (ulFlags & ~TBL_ALL_COLUMNS) {
        return MAPI_E_UNKNOWN_FLAGS;
    }
    return Guarded([&]() -> HRESULT {
        std::lock_guard lock(m_data->Mutex());
        // A reference into live data, not a copy: the table data's column list can grow as rows
        // arrive, so the lock must last until the tags are copied.
        const std::vector<ULONG>& tags =
            (ulFlags & TBL_ALL_COLUMNS) ? m_data->AllColumns() : m_columns;
        LPVOID block = nullptr;
        SCODE sc =
            m_data->AllocateBuffer()(CbNewSPropTagArray(static_cast<ULONG>(tags.size())), &block);
        if (sc != S_OK) {
            return sc;
        }
        auto* lpTags = static_cast<LPSPropTagArray>(block);
        lpTags->cValues = static_cast<ULONG>(tags.size());
        for (std::size_t i = 0; i < tags.size(); ++i) {
            lpTags->aulPropTag[i] = tags[i];
        }
        *lpPropTagArray = lpTags;
        return S_OK;
    });
}

HRESULT CTableView::Restrict(LPSRestriction lpRestriction, ULONG ulFlags) {
    if (ulFlags & ~(TBL_BATCH | TBL_ASYNC)) {
        return MAPI_E_UNKNOWN_FLAGS;
    }
    return Guarded([&]() -> HRESULT {
        // Stays null when no restriction is passed, which removes the current one. Compiling comes
        // before anything is replaced, so a bad restriction leaves the view as it was.
        std::unique_ptr<CRestriction> compiled;
        if (lpRestriction) {
            std::string error;
            HRESULT hr = CRestriction::Compile(lpRestriction, &compiled, &error);
            if (FAILED(hr)) {
                std::lock_guard lock(m_data->Mutex());
                return Fail(hr, error);
            }
        }
        std::lock_guard lock(m_data->Mutex());
        // Rebuild filters by m_restriction, so the new one must be in place first. Bookmarks go
        // because their positions belong to the old set of rows.
        m_restriction = std::move(compiled);
        Rebuild();
        DiscardBookmarks();
        return S_OK;
    });
}

HRESULT CTableView::SortTable(LPSSortOrderSet lpSortCriteria, ULONG ulFlags) {
    if (!lpSortCriteria) {
        return MAPI_E_INVALID_PARAMETER;
    }
    if (ulFlags & ~(TBL_BATCH | TBL_ASYNC)) {
        return MAPI_E_UNKNOWN_FLAGS;
    }
    return Guarded([&]() -> HRESULT {
        std::vector<SSortOrder> sort;
        // Validates into a local list, so a refused order leaves m_sort and the rows alone. The
        // lock follows because Fail and Rebuild both need it.
        HRESULT hr = ValidateSort(lpSortCriteria, &sort);
        std::lock_guard lock(m_data->Mutex());
        if (FAILED(hr)) {
            return Fail(hr, "sort order with categories or multi-valued columns");
        }
        m_sort = std::move(sort);
        Rebuild();
        DiscardBookmarks();
        return S_OK;
    });
}

HRESULT CTableView::QuerySortOrder(LPSSortOrderSet* lppSortCriteria) {
    if (!lppSortCriteria) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppSortCriteria = nullptr;
    return Guarded([&]() -> HRESULT {
        std::lock_guard lock(m_data->Mutex());
        // An unsorted view answers with a structure of zero sorts, not a null pointer. The
        // category counts are zero because ValidateSort refuses categories.
        const ULONG cSorts = static_cast<ULONG>(m_sort.size());
        LPVOID block = nullptr;
        SCODE sc = m_data->AllocateBuffer()(CbNewSSortOrderSet(cSorts), &block);
        if (sc != S_OK) {
            return sc;
        }
        auto* lpSort = static_cast<LPSSortOrderSet>(block);
        lpSort->cSorts = cSorts;
        lpSort->cCategories = 0;
        lpSort->cExpanded = 0;
        for (ULONG i = 0; i < cSorts; ++i) {
            lpSort->aSort[i] = m_sort[i];
        }
        *lppSortCriteria = lpSort;
        return S_OK;
    });
}

// ---------------------------------------------------------------------------
// Position and bookmarks

HRESULT CTableView::ResolveOrigin(BOOKMARK bk, std::size_t* lpIndex, bool* lpbMoved) const {
    *lpbMoved = false;
    // Turns a bookmark into an index from 0 to Size(), where Size() means past the last row.
    // Discarded bookmarks are no longer in m_bookmarks and so fail like unknown ones. bMoved is
    // reported but not cleared.
    switch (bk) {
        case BOOKMARK_BEGINNING:
            *lpIndex = 0;
            return S_OK;
        case BOOKMARK_CURRENT:
            *lpIndex = m_cursor;
            return S_OK;
        case BOOKMARK_END:
            *lpIndex = m_rows.Size();
            return S_OK;
        default: {
            auto it = m_bookmarks.find(bk);
            if (it == m_bookmarks.end()) {
                return MAPI_E_INVALID_BOOKMARK;
            }
            *lpIndex = std::min(it->second.index, m_rows.Size());
            *lpbMoved = it->second.bMoved;
            return S_OK;
        }
    }
}

HRESULT CTableView::GetRowCount(ULONG ulFlags, ULONG* lpulCount) {
    if (!lpulCount) {
        return MAPI_E_INVALID_PARAMETER;
    }
    if (ulFlags) {
        return MAPI_E_UNKNOWN_FLAGS;
    }
    // Counts the rows that pass this view's restriction, which can be fewer than the table data
    // holds.
    std::lock_guard lock(m_data->Mutex());
    *lpulCount = static_cast<ULONG>(m_rows.Size());
    return S_OK;
}

HRESULT CTableView::SeekRow(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought) {
    if (lplRowsSought) {
        *lplRowsSought = 0;
    }
    std::lock_guard lock(m_data->Mutex());
    std::size_t origin = 0;
    bool bMoved = false;
    HRESULT hr = ResolveOrigin(bkOrigin, &origin, &bMoved);
    if (FAILED(hr)) {
        return hr;
    }
    // Computed in 64 bits so that a large offset can't overflow before the clamp. With 10 rows,
    // origin 8 and +5 gives 13, clamped to 10, and reports 2 rows sought; origin 3 and -5 ends at
    // 0 and reports -3.
    long long target = static_cast<long long>(origin) + lRowCount;
    target = std::clamp<long long>(target, 0, static_cast<long long>(m_rows.Size()));
    m_cursor = static_cast<std::size_t>(target);
    if (lplRowsSought) {
        *lplRowsSought = static_cast<LONG>(target - static_cast<long long>(origin));
    }
    // A warning, not a failure: the seek has been done, but from a bookmark whose row had moved.
    return bMoved ? MAPI_W_POSITION_CHANGED : S_OK;
}

HRESULT CTableView::SeekRowApprox(ULONG ulNumerator, ULONG ulDenominator) {
    if (ulDenominator == 0) {
        return MAPI_E_INVALID_PARAMETER;
    }
    std::lock_guard lock(m_data->Mutex());
    if (ulNumerator >= ulDenominator) {
        m_cursor = m_rows.Size();
    } else {
        // Multiplies before dividing, in 64 bits, to keep precision without overflow: 1/3 of 10
        // rows is 10 * 1 / 3 = 3. Fractions of one or more went to the end above.
        m_cursor = static_cast<std::size_t>(static_cast<ULONGLONG>(m_rows.Size()) * ulNumerator /
                                            ulDenominator);
    }
    return S_OK;
}

HRESULT CTableView::QueryPosition(ULONG* lpulRow, ULONG* lpulNumerator, ULONG* lpulDenominator) {
    if (!lpulRow || !lpulNumerator || !lpulDenominator) {
        return MAPI_E_INVALID_PARAMETER;
    }
    std::lock_guard lock(m_data->Mutex());
    *lpulRow = static_cast<ULONG>(m_cursor);
    *lpulNumerator = static_cast<ULONG>(m_cursor);
    *lpulDenominator = m_rows.Size() == 0 ? 1 : static_cast<ULONG>(m_rows.Size());
    return S_OK;
}

HRESULT CTableView::FindRow(LPSRestriction lpRestriction, BOOKMARK bkOrigin, ULONG ulFlags) {
    if (!lpRestriction) {
        return MAPI_E_INVALID_PARAMETER;
    }
    if (ulFlags & ~DIR_BACKWARD) {
        return MAPI_E_UNKNOWN_FLAGS;
    }
    return Guarded([&]() -> HRESULT {
        std::unique_ptr<CRestriction> compiled;
        std::string error;
        HRESULT hr = CRestriction::Compile(lpRestriction, &compiled, &error);
        std::lock_guard lock(m_data->Mutex());
        if (FAILED(hr)) {
            return Fail(hr, error);
        }
        std::size_t origin = 0;
        bool bMoved = false;
        if (FAILED(hr = ResolveOrigin(bkOrigin, &origin, &bMoved))) {
            return hr;
        }
        // Tests all the row's stored values, not just the view's columns, so a client can search
        // on a property it doesn't display.
        auto matches = [&](const ViewRow& row) {
            return compiled->Matches(row.slot->lpProps, row.slot->cValues);
        };
        if (ulFlags & DIR_BACKWARD) {
            // From the row before the origin back.
            std::size_t i = std::min(origin, m_rows.Size());
            // The test precedes the decrement, so origin 3 tries rows 2, 1 and 0, and origin 0
            // tries none. The origin row itself is left out, unlike in the forward search.
            while (i-- > 0) {
                if (matches(m_rows.At(i))) {
                    m_cursor = i;
                    return bMoved ? MAPI_W_POSITION_CHANGED : S_OK;
                }
            }
            return MAPI_E_NOT_FOUND;
        }
        // The forward search starts with the origin row itself, so repeating it from
        // BOOKMARK_CURRENT finds the same row until the cursor is moved on. i counts the rows
        // passed over and ends as the match's index; without a match the cursor stays put.
        std::size_t i = origin;
        bool bFound = false;
        if (origin < m_rows.Size()) {
            m_rows.VisitFrom(origin, [&](const ViewRow& row) {
                bFound = matches(row);
                if (!bFound) {
                    ++i;
                }
                return !bFound;
            });
        }
        if (!bFound) {
            return MAPI_E_NOT_FOUND;
        }
        m_cursor = i;
        return bMoved ? MAPI_W_POSITION_CHANGED : S_OK;
    });
}

HRESULT CTableView::CreateBookmark(BOOKMARK* lpbkPosition) {
    if (!lpbkPosition) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return Guarded([&]() -> HRESULT {
        std::lock_guard lock(m_data->Mutex());
        Bookmark mark;
        mark.index = m_cursor;
        // Remembers the row as well as the index, so the bookmark can follow its row when others
        // come or go. At() needs a real row, hence the null slot for a cursor past the end.
        mark.slot = m_cursor < m_rows.Size() ? m_rows.At(m_cursor).slot : nullptr;
        BOOKMARK bk = m_nextBookmark++;
        m_bookmarks.emplace(bk, mark);
        *lpbkPosition = bk;
        return S_OK;
    });
}

HRESULT CTableView::FreeBookmark(BOOKMARK bkPosition) {
    // The predefined bookmarks hold no resources, so freeing them succeeds and does nothing.
    if (bkPosition <= BOOKMARK_END) {
        return S_OK;
    }
    std::lock_guard lock(m_data->Mutex());
    // A number is in one set or the other, so the second erase runs only if the first removed
    // nothing. This is where discarded numbers are finally forgotten; freeing one twice is an
    // error.
    return m_bookmarks.erase(bkPosition) || m_discarded.erase(bkPosition) ? S_OK
                                                                          : MAPI_E_INVALID_BOOKMARK;
}

// Keeps the numbers but drops the positions, so clients can still free bookmarks they hold. Call
// with the mutex held.
void CTableView::DiscardBookmarks() {
    for (const auto& entry : m_bookmarks) {
        m_discarded.insert(entry.first);
    }
    m_bookmarks.clear();
}

// ---------------------------------------------------------------------------
// Notifications, status and the rest

HRESULT CTableView::Advise(ULONG ulEventMask, LPMAPIADVISESINK lpAdviseSink,
                           ULONG_PTR* lpulConnection) {
    if (!lpAdviseSink || !lpulConnection) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lpulConnection = 0;
    if (!(ulEventMask & fnevTableModified)) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return Guarded([&]() -> HRESULT {
        std::lock_guard lock(m_data->Mutex());
        // Numbers start at 1, which leaves the 0 stored above to mean no connection.
        ULONG_PTR ulConnection = m_nextConnection++;
        m_sinks.push_back(
            Sink{ulConnection, ulEventMask, ComPtr<IMAPIAdviseSink>::AddRefOf(lpAdviseSink)});
        *lpulConnection = ulConnection;
        return S_OK;
    });
}

HRESULT CTableView::Unadvise(ULONG_PTR ulConnection) {
    // Declared before the lock, so it is destroyed after it. Dropping the last reference can run
    // the sink's own code, which would deadlock if it called back into the view under this mutex.
    // Deliveries already collected hold their own references, so the sink may still be called
    // shortly after this returns.
    ComPtr<IMAPIAdviseSink> released;  // let go after the lock
    std::lock_guard lock(m_data->Mutex());
    auto it = std::find_if(m_sinks.begin(), m_sinks.end(),
                           [&](const Sink& s) { return s.ulConnection == ulConnection; });
    if (it == m_sinks.end()) {
        return MAPI_E_NOT_FOUND;
    }
    released = std::move(it->sink);
    m_sinks.erase(it);
    return S_OK;
}

// Complete at any time, because SetColumns, Restrict and SortTable accept TBL_ASYNC and TBL_BATCH
// but finish their work before they return.
HRESULT CTableView::GetStatus(ULONG* lpulTableStatus, ULONG* lpulTableType) {
    if (!lpulTableStatus || !lpulTableType) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lpulTableStatus = TBLSTAT_COMPLETE;
    *lpulTableType = m_data->TableType();
    return S_OK;
}

HRESULT CTableView::GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) {
    if (!lppMAPIError) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppMAPIError = nullptr;
    if (ulFlags & MAPI_UNICODE) {
        return MAPI_E_BAD_CHARWIDTH;
    }
    return Guarded([&]() -> HRESULT {
        std::lock_guard lock(m_data->Mutex());
        // Details exist only for the latest failure recorded through Fail. Any other code gets
        // S_OK with a null error, so clients must check the pointer. Later successes don't clear
        // the record.
        if (hResult != m_hrLast || m_strLastError.empty()) {
            return S_OK;
        }
        static constexpr char kComponent[] = "MAPI table";
        // One block holds the structure, the text and the component name, each string with its
        // terminator, so one free releases all. A text of 5 characters takes 6 bytes and the
        // component 11.
        const ULONG cb =
            static_cast<ULONG>(sizeof(MAPIERROR) + m_strLastError.size() + 1 + sizeof(kComponent));
        LPVOID block = nullptr;
        SCODE sc = m_data->AllocateBuffer()(cb, &block);
        if (sc != S_OK) {
            return sc;
        }
        auto* lpError = static_cast<LPMAPIERROR>(block);
        char* text = reinterpret_cast<char*>(lpError + 1);
        std::memcpy(text, m_strLastError.c_str(), m_strLastError.size() + 1);
        char* component = text + m_strLastError.size() + 1;
        std::memcpy(component, kComponent, sizeof(kComponent));
        *lpError = MAPIERROR{MAPI_ERROR_VERSION, text, component, 0, 0};
        *lppMAPIError = lpError;
        return S_OK;
    });
}

HRESULT CTableView::Abort() {
    return S_OK;
}  // nothing runs in the background

HRESULT CTableView::WaitForCompletion(ULONG, ULONG, ULONG* lpulTableStatus) {
    if (lpulTableStatus) {
        *lpulTableStatus = TBLSTAT_COMPLETE;
    }
    return S_OK;
}

// Without categories there are no heading rows to expand or collapse, so this and the three
// methods below refuse. They still set their outputs, so a client that overlooks the error doesn't
// read stale values.
HRESULT CTableView::ExpandRow(ULONG, LPBYTE, ULONG, ULONG, LPSRowSet* lppRows,
                              ULONG* lpulMoreRows) {
    if (lppRows) {
        *lppRows = nullptr;
    }
    if (lpulMoreRows) {
        *lpulMoreRows = 0;
    }
    return MAPI_E_NO_SUPPORT;
}

HRESULT CTableView::CollapseRow(ULONG, LPBYTE, ULONG, ULONG* lpulRowCount) {
    if (lpulRowCount) {
        *lpulRowCount = 0;
    }
    return MAPI_E_NO_SUPPORT;
}

HRESULT CTableView::GetCollapseState(ULONG, ULONG, LPBYTE, ULONG* lpcbCollapseState,
                                     LPBYTE* lppbCollapseState) {
    if (lpcbCollapseState) {
        *lpcbCollapseState = 0;
    }
    if (lppbCollapseState) {
        *lppbCollapseState = nullptr;
    }
    return MAPI_E_NO_SUPPORT;
}

HRESULT CTableView::SetCollapseState(ULONG, ULONG, LPBYTE, BOOKMARK* lpbkLocation) {
    if (lpbkLocation) {
        *lpbkLocation = BOOKMARK_BEGINNING;
    }
    return MAPI_E_NO_SUPPORT;
}

}  // namespace mapi::core
