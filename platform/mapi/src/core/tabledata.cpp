// Table data: rows in insertion order with a hash index on the index
// column. Views are told of every change under the table's mutex.
#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

#include "mapi/memory.h"
#include "mapi/table.h"
#include "mapi/util.h"
#include "propvalue.h"
#include "tableimpl.h"

namespace mapi::core {

namespace {
// Gap between the order keys of neighbouring rows, so that HrInsertRow
// finds room between two rows without renumbering.
constexpr ULONGLONG kOrderGap = 1ull << 20;
// More changes than this in one bulk call are told as TABLE_CHANGED.
constexpr ULONG kMaxRowNotifications = 8;
}  // namespace

// The slot owns its values, which CopyRow allocated with MAPIAllocateBuffer. DeleteLocked clears
// the pointer when it frees them earlier.
RowSlot::~RowSlot() {
    MAPIFreeBuffer(lpProps);
}

Delivery::~Delivery() {
    MAPIFreeBuffer(lpNotification);
}

// Must be called without the table's mutex, so that a sink runs while the table is unlocked. All
// sinks of one delivery get the same notification block, which is freed by the clear at the end,
// so they may not keep or free it.
void Deliver(Deliveries& deliveries) {
    for (Delivery& delivery : deliveries) {
        for (auto& sink : delivery.sinks) {
            sink->OnNotify(1, delivery.lpNotification);
        }
    }
    deliveries.clear();
}

CTableData::CTableData(LPALLOCATEBUFFER lpAllocateBuffer, LPALLOCATEMORE lpAllocateMore,
                       LPFREEBUFFER lpFreeBuffer, ULONG ulTableType, ULONG ulIndexTag,
                       std::vector<ULONG> columns)
    : m_lpAllocateBuffer(lpAllocateBuffer),
      m_lpAllocateMore(lpAllocateMore),
      m_lpFreeBuffer(lpFreeBuffer),
      m_ulTableType(ulTableType),
      m_ulIndexTag(ulIndexTag),
      m_columns(std::move(columns)) {
    // m_columns keeps the list as given, while m_allTags takes each tag once in the order first
    // seen: columns A, B, A give A, B. NoteTags goes on adding to the same list.
    for (ULONG tag : m_columns) {
        if (m_seenTags.insert(tag).second) {
            m_allTags.push_back(tag);
        }
    }
}

CTableData::~CTableData() = default;

HRESULT CTableData::QueryInterface(REFIID riid, void** lppvObj) {
    return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPITableData});
}

// m_views holds bare pointers that do not keep a view alive, so a view has to be taken out before
// it is destroyed.
void CTableData::Unregister(CTableView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

// Checks a row and gives back its index key and a copy of its values, which the caller then owns.
// All checks come before the copy, so a refused row leaves nothing to free.
HRESULT CTableData::CopyRow(const SRow& row, LPSPropValue* lppProps, std::string* key) const {
    if (row.cValues > 0 && !row.lpProps) {
        return MAPI_E_INVALID_PARAMETER;
    }
    const SPropValue* index = FindValue(row.lpProps, row.cValues, m_ulIndexTag);
    if (!index) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *key = IndexKey(*index);
    if (key->empty()) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // Stored rows use MAPIAllocateBuffer, matching the MAPIFreeBuffer in RowSlot. The allocators
    // given to CreateTable serve the rows handed out by CopyOutRow.
    return ScDupPropset(static_cast<int>(row.cValues), row.lpProps, MAPIAllocateBuffer, lppProps);
}

// Tags are only added: deleting or changing rows does not take any out.
void CTableData::NoteTags(const SPropValue* lpProps, ULONG cValues) {
    for (ULONG i = 0; i < cValues; ++i) {
        if (m_seenTags.insert(lpProps[i].ulPropTag).second) {
            m_allTags.push_back(lpProps[i].ulPropTag);
        }
    }
}

// A binary search by order key, which needs m_rows sorted by ullOrder. Rows marked as deleted
// still count, so Compact must run first if the result is to be a position among live rows.
std::size_t CTableData::PositionOf(const RowSlot* slot) const {
    auto it =
        std::lower_bound(m_rows.begin(), m_rows.end(), slot->ullOrder,
                         [](const RowPtr& r, ULONGLONG order) { return r->ullOrder < order; });
    return static_cast<std::size_t>(it - m_rows.begin());
}

// Drops the rows that DeleteLocked has marked. Positions in m_rows shift, while the iterators and
// slots in m_index stay valid.
void CTableData::Compact() {
    if (m_cDeleted == 0) {
        return;
    }
    std::erase_if(m_rows, [](const RowPtr& row) { return row->bDeleted; });
    m_cDeleted = 0;
}

// Spreads the keys evenly again in the present order: 1048576, 2097152 and so on. The first is not
// 0, which leaves room to insert before it.
void CTableData::Renumber() {
    ULONGLONG order = kOrderGap;
    for (RowPtr& row : m_rows) {
        row->ullOrder = order;
        order += kOrderGap;
    }
}

// Each view is rebuilt before its notification is queued, and the queue is only delivered once the
// mutex is free.
void CTableData::TableChanged(Deliveries& out) {
    for (CTableView* view : m_views) {
        view->Rebuild();
        view->NotifyChanged(out);
    }
}

// Replaces the row with the same index or appends a new one. The mutex must be held, and the
// caller delivers what is put in out after letting it go. With bBulk no single notification is
// made for a view, and added rows are not shown to the views at all, so the caller must finish
// with TableChanged.
HRESULT CTableData::ModifyLocked(const SRow& row, bool bBulk, Deliveries& out) {
    LPSPropValue lpProps = nullptr;
    std::string key;
    HRESULT hr = CopyRow(row, &lpProps, &key);
    if (FAILED(hr)) {
        return hr;
    }
    // One lookup finds the row or makes its place in the index.
    decltype(m_index)::iterator found;
    bool bInserted = false;
    try {
        // try_emplace leaves the key alone if it is already present. For a new key it creates an
        // entry with an empty slot, which has to be filled or removed before this method ends.
        std::tie(found, bInserted) = m_index.try_emplace(std::move(key));
    } catch (...) {
        MAPIFreeBuffer(lpProps);
        throw;
    }
    if (!bInserted) {
        RowSlot* slot = found->second.get();
        LPSPropValue lpOld = slot->lpProps;
        ULONG cOld = slot->cValues;
        slot->lpProps = lpProps;
        slot->cValues = row.cValues;
        NoteTags(lpProps, row.cValues);
        for (CTableView* view : m_views) {
            // The views get the old values along with the slot that already holds the new ones, so
            // the old block may be freed only after this loop.
            view->OnRowModified(slot, lpOld, cOld, !bBulk, out);
        }
        MAPIFreeBuffer(lpOld);
        return S_OK;
    }
    bool bOwned = false;  // once a slot holds the values, it frees them
    try {
        auto slot = std::make_shared<RowSlot>();
        slot->lpProps = lpProps;
        // From here on the slot frees the values when it is destroyed, so the handler below must
        // not free them a second time.
        bOwned = true;
        slot->cValues = row.cValues;
        // Appending keeps the keys ascending. The last row may be one marked as deleted; its key
        // still serves as the base.
        slot->ullOrder = m_rows.empty() ? kOrderGap : m_rows.back()->ullOrder + kOrderGap;
        m_rows.push_back(slot);
        // This comes last and cannot throw, so a row that reached m_rows is also in the index.
        found->second = std::move(slot);
    } catch (...) {
        if (!bOwned) {
            MAPIFreeBuffer(lpProps);
        }
        // Removes the entry made by try_emplace, which would otherwise stay in the index without a
        // row.
        m_index.erase(found);
        throw;
    }
    NoteTags(lpProps, row.cValues);
    if (!bBulk) {
        for (CTableView* view : m_views) {
            view->OnRowAdded(found->second.get(), out);
        }
    }
    return S_OK;
}

// Needs the mutex. An unknown key gives MAPI_E_NOT_FOUND and changes nothing.
HRESULT CTableData::DeleteLocked(const std::string& key, bool bBulk, Deliveries& out) {
    auto found = m_index.find(key);
    if (found == m_index.end()) {
        return MAPI_E_NOT_FOUND;
    }
    // This reference keeps the slot alive after its index entry is gone.
    RowPtr slot = found->second;
    m_index.erase(found);
    // A bulk change rebuilds every view once at its end instead.
    if (!bBulk) {
        for (CTableView* view : m_views) {
            // The views are told while the slot still has its values, which are freed just below.
            view->OnRowRemoved(slot.get(), slot->lpProps, slot->cValues, true, out);
        }
    }
    // Marked, not erased: the row leaves m_rows when the marks are compacted.
    slot->bDeleted = true;
    MAPIFreeBuffer(std::exchange(slot->lpProps, nullptr));
    slot->cValues = 0;
    ++m_cDeleted;
    // Compacting only when more than half of the rows are marked spreads the cost of moving the
    // rest. With 10 rows, the sixth deletion compacts. A bulk call leaves this to its end.
    if (!bBulk && m_cDeleted > m_rows.size() / 2) {
        Compact();
    }
    return S_OK;
}

HRESULT CTableData::HrGetView(LPSSortOrderSet lpSSortOrderSet, CALLERRELEASE* lpfCallerRelease,
                              ULONG_PTR ulCallerData, LPMAPITABLE* lppMAPITable) {
    if (!lppMAPITable) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppMAPITable = nullptr;
    return Guarded([&]() -> HRESULT {
        std::vector<SSortOrder> sort;
        HRESULT hr = CTableView::ValidateSort(lpSSortOrderSet, &sort);
        if (FAILED(hr)) {
            return hr;
        }
        // Declared before the lock: should building fail, the view is
        // released (and unregisters itself) after the lock is let go. It is
        // made under the lock, as it takes the columns seen so far.
        ComPtr<CTableView> view;
        std::lock_guard lock(m_mutex);
        view.reset(new CTableView(this, std::move(sort), lpfCallerRelease, ulCallerData));
        // This takes the reference that release() passes to the caller. The entry in m_views is
        // not counted.
        view->AddRef();
        m_views.push_back(view.get());
        view->Rebuild();
        *lppMAPITable = view.release();
        return S_OK;
    });
}

HRESULT CTableData::HrModifyRow(LPSRow lpSRow) {
    if (!lpSRow) {
        return MAPI_E_INVALID_PARAMETER;
    }
    Deliveries out;
    HRESULT hr = Guarded([&]() -> HRESULT {
        std::lock_guard lock(m_mutex);
        return ModifyLocked(*lpSRow, false, out);
    });
    // The lambda has ended and let go of the mutex, so the sinks are called unlocked.
    Deliver(out);
    return hr;
}

// Rows are applied in order, so if an index occurs twice the later row replaces the earlier one. A
// missing index is found before any change, but a failure while applying stops the loop and leaves
// the earlier rows changed.
HRESULT CTableData::HrModifyRows(ULONG ulFlags, LPSRowSet lpSRowSet) {
    if (ulFlags) {
        return MAPI_E_UNKNOWN_FLAGS;
    }
    if (!lpSRowSet) {
        return MAPI_E_INVALID_PARAMETER;
    }
    Deliveries out;
    HRESULT hr = Guarded([&]() -> HRESULT {
        std::lock_guard lock(m_mutex);
        // Every row must have its index before any row changes.
        for (ULONG i = 0; i < lpSRowSet->cRows; ++i) {
            const SRow& row = lpSRowSet->aRow[i];
            if (row.cValues > 0 && !row.lpProps) {
                return MAPI_E_INVALID_PARAMETER;
            }
            const SPropValue* index = FindValue(row.lpProps, row.cValues, m_ulIndexTag);
            if (!index || IndexKey(*index).empty()) {
                return MAPI_E_INVALID_PARAMETER;
            }
        }
        // Eight rows are still told one by one; nine make a bulk change with one notification per
        // view.
        const bool bBulk = lpSRowSet->cRows > kMaxRowNotifications;
        HRESULT hrRow = S_OK;
        for (ULONG i = 0; i < lpSRowSet->cRows && SUCCEEDED(hrRow); ++i) {
            hrRow = ModifyLocked(lpSRowSet->aRow[i], bBulk, out);
        }
        // Runs even if a row failed, because the rows before it have changed without the views
        // being told of additions.
        if (bBulk) {
            TableChanged(out);
        }
        return hrRow;
    });
    Deliver(out);
    return hr;
}

// Inserts before position uliRow; a position equal to the row count appends. Unlike HrModifyRow,
// it refuses an index that is already present.
HRESULT CTableData::HrInsertRow(ULONG uliRow, LPSRow lpSRow) {
    if (!lpSRow) {
        return MAPI_E_INVALID_PARAMETER;
    }
    Deliveries out;
    HRESULT hr = Guarded([&]() -> HRESULT {
        std::lock_guard lock(m_mutex);
        // Marked rows have to go first, so that uliRow counts live rows and can index m_rows
        // directly.
        Compact();
        if (uliRow > m_rows.size()) {
            return MAPI_E_INVALID_PARAMETER;
        }
        LPSPropValue lpProps = nullptr;
        std::string key;
        HRESULT hrCopy = CopyRow(*lpSRow, &lpProps, &key);
        if (FAILED(hrCopy)) {
            return hrCopy;
        }
        if (m_index.count(key)) {
            MAPIFreeBuffer(lpProps);
            return MAPI_E_INVALID_PARAMETER;
        }
        auto slot = std::make_shared<RowSlot>();
        slot->lpProps = lpProps;
        slot->cValues = lpSRow->cValues;
        // Picks the key halfway between the neighbours, or 0 if there is no whole number between
        // them. Between 1048576 and 2097152 it gives 1572864. At the end the upper bound is set
        // two gaps away, so the new row lands one gap after the last, just as when appending. A
        // usable key is at least 1, so 0 can stand for no room.
        auto orderBetween = [&]() -> ULONGLONG {
            ULONGLONG before = uliRow == 0 ? 0 : m_rows[uliRow - 1]->ullOrder;
            ULONGLONG after =
                uliRow == m_rows.size() ? before + 2 * kOrderGap : m_rows[uliRow]->ullOrder;
            return after - before >= 2 ? before + (after - before) / 2 : 0;
        };
        ULONGLONG order = orderBetween();
        // Repeated inserts at one place halve the gap until it is used up, after about 20 of them.
        // Renumbering restores full gaps, so the second try finds room.
        if (order == 0) {
            Renumber();
            order = orderBetween();
        }
        slot->ullOrder = order;
        m_index.emplace(std::move(key), slot);
        m_rows.insert(m_rows.begin() + uliRow, slot);
        NoteTags(lpProps, lpSRow->cValues);
        for (CTableView* view : m_views) {
            view->OnRowAdded(slot.get(), out);
        }
        return S_OK;
    });
    Deliver(out);
    return hr;
}

HRESULT CTableData::HrDeleteRow(LPSPropValue lpSPropValue) {
    if (!lpSPropValue || lpSPropValue->ulPropTag != m_ulIndexTag) {
        return MAPI_E_INVALID_PARAMETER;
    }
    Deliveries out;
    HRESULT hr = Guarded([&]() -> HRESULT {
        std::string key = IndexKey(*lpSPropValue);
        if (key.empty()) {
            return MAPI_E_INVALID_PARAMETER;
        }
        std::lock_guard lock(m_mutex);
        return DeleteLocked(key, false, out);
    });
    Deliver(out);
    return hr;
}

// Rows without the index column, or with an index not in the table, are skipped without an error.
// *cRowsDeleted tells how many were really deleted; an index listed twice counts once.
HRESULT CTableData::HrDeleteRows(ULONG ulFlags, LPSRowSet lprowsetToDelete, ULONG* cRowsDeleted) {
    if (ulFlags & ~TAD_ALL_ROWS) {
        return MAPI_E_UNKNOWN_FLAGS;
    }
    if (!(ulFlags & TAD_ALL_ROWS) && !lprowsetToDelete) {
        return MAPI_E_INVALID_PARAMETER;
    }
    if (cRowsDeleted) {
        *cRowsDeleted = 0;
    }
    Deliveries out;
    HRESULT hr = Guarded([&]() -> HRESULT {
        std::lock_guard lock(m_mutex);
        ULONG cDeleted = 0;
        if (ulFlags & TAD_ALL_ROWS) {
            // Rows already marked are still in m_rows but were counted when they were deleted, so
            // they are left out.
            cDeleted = static_cast<ULONG>(m_rows.size() - m_cDeleted);
            m_index.clear();
            m_rows.clear();
            m_cDeleted = 0;
            TableChanged(out);
        } else {
            const bool bBulk = lprowsetToDelete->cRows > kMaxRowNotifications;
            for (ULONG i = 0; i < lprowsetToDelete->cRows; ++i) {
                const SRow& row = lprowsetToDelete->aRow[i];
                const SPropValue* index = FindValue(row.lpProps, row.cValues, m_ulIndexTag);
                if (!index) {
                    continue;
                }
                std::string key = IndexKey(*index);
                if (!key.empty() && DeleteLocked(key, bBulk, out) == S_OK) {
                    ++cDeleted;
                }
            }
            if (bBulk) {
                // The views are rebuilt while the marked slots still exist, and only then are
                // those dropped, so a slot pointer given to a view earlier stays valid until its
                // rebuild.
                TableChanged(out);
                Compact();  // once for the whole call
            }
        }
        if (cRowsDeleted) {
            *cRowsDeleted = cDeleted;
        }
        return S_OK;
    });
    Deliver(out);
    return hr;
}

namespace {

// A row's values copied as one SRow block (the values chained to it).
HRESULT CopyOutRow(const RowSlot& slot, LPALLOCATEBUFFER lpAllocateBuffer,
                   LPALLOCATEMORE lpAllocateMore, LPSRow* lppRow) {
    ULONG cb = 0;
    // Measures the values with all their nested data first, so that one chained block can take
    // them.
    SCODE sc = ScCountProps(static_cast<int>(slot.cValues), slot.lpProps, &cb);
    if (sc != S_OK) {
        return sc;
    }
    LPVOID block = nullptr;
    if ((sc = lpAllocateBuffer(sizeof(SRow), &block)) != S_OK) {
        return sc;
    }
    auto* lpRow = static_cast<LPSRow>(block);
    *lpRow = SRow{0, slot.cValues, nullptr};
    if (slot.cValues > 0) {
        LPVOID values = nullptr;
        // Chaining the values to the row block lets the caller release both by freeing the row. A
        // row without values keeps a null lpProps.
        if ((sc = lpAllocateMore(cb, block, &values)) != S_OK ||
            (sc = ScCopyProps(static_cast<int>(slot.cValues), slot.lpProps, values, nullptr)) !=
                S_OK) {
            MAPIFreeBuffer(block);
            return sc;
        }
        lpRow->lpProps = static_cast<LPSPropValue>(values);
    }
    *lppRow = lpRow;
    return S_OK;
}

}  // namespace

// Looks a row up by its index value and hands out a copy that the caller must free. The tag has to
// be exactly the index column's, type included.
HRESULT CTableData::HrQueryRow(LPSPropValue lpsPropValue, LPSRow* lppSRow, ULONG* lpuliRow) {
    if (!lppSRow) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppSRow = nullptr;
    if (!lpsPropValue || lpsPropValue->ulPropTag != m_ulIndexTag) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return Guarded([&]() -> HRESULT {
        std::string key = IndexKey(*lpsPropValue);
        if (key.empty()) {
            return MAPI_E_INVALID_PARAMETER;
        }
        std::lock_guard lock(m_mutex);
        auto found = m_index.find(key);
        if (found == m_index.end()) {
            return MAPI_E_NOT_FOUND;
        }
        HRESULT hr = CopyOutRow(*found->second, m_lpAllocateBuffer, m_lpAllocateMore, lppSRow);
        if (SUCCEEDED(hr) && lpuliRow) {
            // Without compacting, the position would also count deleted rows. The iterator found
            // stays valid, because only m_rows changes.
            Compact();
            *lpuliRow = static_cast<ULONG>(PositionOf(found->second.get()));
        }
        return hr;
    });
}

// Row numbers follow the order of the table's rows, not that of a sorted view. Past the end the
// call succeeds with a null row, so the caller must test the pointer as well as the result.
HRESULT CTableData::HrEnumRow(ULONG ulRowNumber, LPSRow* lppSRow) {
    if (!lppSRow) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppSRow = nullptr;
    return Guarded([&]() -> HRESULT {
        std::lock_guard lock(m_mutex);
        Compact();
        if (ulRowNumber >= m_rows.size()) {
            return S_OK;  // past the end: no row
        }
        return CopyOutRow(*m_rows[ulRowNumber], m_lpAllocateBuffer, m_lpAllocateMore, lppSRow);
    });
}

// Queues a TABLE_ROW_MODIFIED notification with the given values for the views. No stored row is
// looked up or changed.
HRESULT CTableData::HrNotify(ULONG ulFlags, ULONG cValues, LPSPropValue lpSPropValue) {
    if (ulFlags) {
        return MAPI_E_UNKNOWN_FLAGS;
    }
    if (cValues > 0 && !lpSPropValue) {
        return MAPI_E_INVALID_PARAMETER;
    }
    Deliveries out;
    HRESULT hr = Guarded([&]() -> HRESULT {
        std::lock_guard lock(m_mutex);
        // The index column may be absent from the values; the views are then passed a null index.
        const SPropValue* index = FindValue(lpSPropValue, cValues, m_ulIndexTag);
        for (CTableView* view : m_views) {
            view->Notify(TABLE_ROW_MODIFIED, index, nullptr, lpSPropValue, cValues, out);
        }
        return S_OK;
    });
    Deliver(out);
    return hr;
}

}  // namespace mapi::core

SCODE CreateTable(LPCIID lpInterface, LPALLOCATEBUFFER lpAllocateBuffer,
                  LPALLOCATEMORE lpAllocateMore, LPFREEBUFFER lpFreeBuffer, LPVOID,
                  ULONG ulTableType, ULONG ulPropTagIndexColumn,
                  LPSPropTagArray lpSPropTagArrayColumns, LPTABLEDATA* lppTableData) {
    if (!lppTableData) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppTableData = nullptr;
    // A null interface is accepted and means the default, IID_IMAPITableData.
    if (lpInterface && !(*lpInterface == IID_IMAPITableData)) {
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    }
    if (!lpAllocateBuffer || !lpAllocateMore || !lpFreeBuffer || !lpSPropTagArrayColumns) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // TBLTYPE_DYNAMIC is the highest of the table types, so this refuses unknown ones.
    if (ulTableType > TBLTYPE_DYNAMIC) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // The index column has to hold one concrete value per row, as IndexKey makes the key of the
    // hash index from it. Multi-valued types and types without a usable value are refused.
    const ULONG ulType = PROP_TYPE(ulPropTagIndexColumn);
    if (ulType == PT_UNSPECIFIED || ulType == PT_ERROR || ulType == PT_NULL ||
        ulType == PT_OBJECT || (ulType & MV_FLAG)) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return mapi::Guarded([&]() -> HRESULT {
        // The column tags are copied, so the caller may free its array after the call.
        std::vector<ULONG> columns(
            lpSPropTagArrayColumns->aulPropTag,
            lpSPropTagArrayColumns->aulPropTag + lpSPropTagArrayColumns->cValues);
        auto* data = new (std::nothrow)
            mapi::core::CTableData(lpAllocateBuffer, lpAllocateMore, lpFreeBuffer, ulTableType,
                                   ulPropTagIndexColumn, std::move(columns));
        if (!data) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        // This reference belongs to the caller, who gives it up with Release.
        data->AddRef();
        *lppTableData = data;
        return S_OK;
    });
}
