// Table data and its views. One mutex, the table data's, guards the rows
// and the state of every view over them, so that a view always sees the
// rows as one consistent set; notifications are collected under it and
// delivered after it is released.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/interfaces.h"
#include "mapi/objectbase.h"
#include "restriction.h"
#include "viewrows.h"

namespace mapi::core {

// One row of the table data, shared by every view that shows it.
struct RowSlot {
    LPSPropValue lpProps = nullptr;  // one block from MAPIAllocateBuffer
    ULONG cValues = 0;
    ULONGLONG ullOrder = 0;  // the row's place in the table data's order
    bool bDeleted = false;   // gone: kept (without values) until the rows are compacted
    RowSlot() = default;
    RowSlot(const RowSlot&) = delete;
    RowSlot& operator=(const RowSlot&) = delete;
    ~RowSlot();
};
using RowPtr = std::shared_ptr<RowSlot>;

// A notification ready to go: the sinks and one block holding the
// NOTIFICATION and everything it points to.
struct Delivery {
    std::vector<ComPtr<IMAPIAdviseSink>> sinks;
    LPNOTIFICATION lpNotification = nullptr;  // freed with MAPIFreeBuffer
    Delivery() = default;
    Delivery(Delivery&& other) noexcept
        : sinks(std::move(other.sinks)),
          lpNotification(std::exchange(other.lpNotification, nullptr)) {}
    Delivery& operator=(Delivery&&) = delete;
    ~Delivery();
};
using Deliveries = std::vector<Delivery>;

// Sends each delivery to its sinks; call with no lock held.
void Deliver(Deliveries& deliveries);

class CTableView;

class CTableData final : public CObjectBase<IMAPITableData> {
public:
    CTableData(LPALLOCATEBUFFER lpAllocateBuffer, LPALLOCATEMORE lpAllocateMore,
               LPFREEBUFFER lpFreeBuffer, ULONG ulTableType, ULONG ulIndexTag,
               std::vector<ULONG> columns);

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** lppvObj) override;
    // IMAPITableData
    HRESULT HrGetView(LPSSortOrderSet lpSSortOrderSet, CALLERRELEASE* lpfCallerRelease,
                      ULONG_PTR ulCallerData, LPMAPITABLE* lppMAPITable) override;
    HRESULT HrModifyRow(LPSRow lpSRow) override;
    HRESULT HrDeleteRow(LPSPropValue lpSPropValue) override;
    HRESULT HrQueryRow(LPSPropValue lpsPropValue, LPSRow* lppSRow, ULONG* lpuliRow) override;
    HRESULT HrEnumRow(ULONG ulRowNumber, LPSRow* lppSRow) override;
    HRESULT HrNotify(ULONG ulFlags, ULONG cValues, LPSPropValue lpSPropValue) override;
    HRESULT HrInsertRow(ULONG uliRow, LPSRow lpSRow) override;
    HRESULT HrModifyRows(ULONG ulFlags, LPSRowSet lpSRowSet) override;
    HRESULT HrDeleteRows(ULONG ulFlags, LPSRowSet lprowsetToDelete, ULONG* cRowsDeleted) override;

    // For views, always under Mutex(). Rows() holds deleted rows too
    // (bDeleted), which a view skips.
    std::mutex& Mutex() { return m_mutex; }
    const std::vector<RowPtr>& Rows() const { return m_rows; }
    const std::vector<ULONG>& AllColumns() const { return m_allTags; }
    ULONG TableType() const { return m_ulTableType; }
    ULONG IndexTag() const { return m_ulIndexTag; }
    LPALLOCATEBUFFER AllocateBuffer() const { return m_lpAllocateBuffer; }
    LPALLOCATEMORE AllocateMore() const { return m_lpAllocateMore; }
    void Unregister(CTableView* view);

private:
    ~CTableData() override;
    enum class Change { Added, Modified, Removed };
    // Copies a row's values for storage; the index value must be present.
    HRESULT CopyRow(const SRow& row, LPSPropValue* lppProps, std::string* key) const;
    void NoteTags(const SPropValue* lpProps, ULONG cValues);
    // The row's position among the live rows; call Compact() first.
    std::size_t PositionOf(const RowSlot* slot) const;
    // Drops deleted rows from m_rows, so that positions count live rows.
    void Compact();
    // Inserts or replaces under the lock; collects notifications.
    HRESULT ModifyLocked(const SRow& row, bool bBulk, Deliveries& out);
    HRESULT DeleteLocked(const std::string& key, bool bBulk, Deliveries& out);
    void Renumber();
    void TableChanged(Deliveries& out);

    std::mutex m_mutex;
    LPALLOCATEBUFFER m_lpAllocateBuffer;
    LPALLOCATEMORE m_lpAllocateMore;
    LPFREEBUFFER m_lpFreeBuffer;
    ULONG m_ulTableType;
    ULONG m_ulIndexTag;
    std::vector<ULONG> m_columns;
    std::vector<ULONG> m_allTags;
    std::unordered_set<ULONG> m_seenTags;
    // Ascending ullOrder. A deletion only marks its row (bDeleted), so
    // that deleting row after row moves nothing; the marked rows go when
    // they are half the vector, at the end of a bulk deletion, or before
    // a call that counts positions.
    std::vector<RowPtr> m_rows;
    std::size_t m_cDeleted = 0;  // marked rows in m_rows
    std::unordered_map<std::string, RowPtr> m_index;
    std::vector<CTableView*> m_views;
};

class CTableView final : public CObjectBase<IMAPITable>, private IViewOrder {
public:
    // A view over data, which it keeps a reference to. The table data
    // registers it and calls Rebuild under its mutex.
    // Its columns are every column the table data has seen so far (the
    // creation columns, then those rows brought), so call under its mutex.
    CTableView(CTableData* data, std::vector<SSortOrder> sort, CALLERRELEASE* lpfRelease,
               ULONG_PTR ulCallerData);

    // Checks a sort order: no categories, no multi-valued columns, only
    // ascending and descending.
    static HRESULT ValidateSort(const SSortOrderSet* lpSort, std::vector<SSortOrder>* lpOut);

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** lppvObj) override;
    // IMAPITable
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override;
    HRESULT Advise(ULONG ulEventMask, LPMAPIADVISESINK lpAdviseSink,
                   ULONG_PTR* lpulConnection) override;
    HRESULT Unadvise(ULONG_PTR ulConnection) override;
    HRESULT GetStatus(ULONG* lpulTableStatus, ULONG* lpulTableType) override;
    HRESULT SetColumns(LPSPropTagArray lpPropTagArray, ULONG ulFlags) override;
    HRESULT QueryColumns(ULONG ulFlags, LPSPropTagArray* lpPropTagArray) override;
    HRESULT GetRowCount(ULONG ulFlags, ULONG* lpulCount) override;
    HRESULT SeekRow(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought) override;
    HRESULT SeekRowApprox(ULONG ulNumerator, ULONG ulDenominator) override;
    HRESULT QueryPosition(ULONG* lpulRow, ULONG* lpulNumerator, ULONG* lpulDenominator) override;
    HRESULT FindRow(LPSRestriction lpRestriction, BOOKMARK bkOrigin, ULONG ulFlags) override;
    HRESULT Restrict(LPSRestriction lpRestriction, ULONG ulFlags) override;
    HRESULT CreateBookmark(BOOKMARK* lpbkPosition) override;
    HRESULT FreeBookmark(BOOKMARK bkPosition) override;
    HRESULT SortTable(LPSSortOrderSet lpSortCriteria, ULONG ulFlags) override;
    HRESULT QuerySortOrder(LPSSortOrderSet* lppSortCriteria) override;
    HRESULT QueryRows(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows) override;
    HRESULT Abort() override;
    HRESULT ExpandRow(ULONG cbInstanceKey, LPBYTE pbInstanceKey, ULONG ulRowCount, ULONG ulFlags,
                      LPSRowSet* lppRows, ULONG* lpulMoreRows) override;
    HRESULT CollapseRow(ULONG cbInstanceKey, LPBYTE pbInstanceKey, ULONG ulFlags,
                        ULONG* lpulRowCount) override;
    HRESULT WaitForCompletion(ULONG ulFlags, ULONG ulTimeout, ULONG* lpulTableStatus) override;
    HRESULT GetCollapseState(ULONG ulFlags, ULONG cbInstanceKey, LPBYTE lpbInstanceKey,
                             ULONG* lpcbCollapseState, LPBYTE* lppbCollapseState) override;
    HRESULT SetCollapseState(ULONG ulFlags, ULONG cbCollapseState, LPBYTE pbCollapseState,
                             BOOKMARK* lpbkLocation) override;

    // Called by the table data under its mutex when a row appears, changes
    // (lpOldProps: its values before the change) or goes.
    void OnRowAdded(RowSlot* slot, Deliveries& out);
    void OnRowModified(RowSlot* slot, const SPropValue* lpOldProps, ULONG cOldValues, bool bNotify,
                       Deliveries& out);
    void OnRowRemoved(RowSlot* slot, const SPropValue* lpOldProps, ULONG cOldValues, bool bNotify,
                      Deliveries& out);
    // Rebuilds the rows from the table data (restriction, sort order),
    // moving the cursor to the first row.
    void Rebuild();
    bool HasSinks() const { return !m_sinks.empty(); }
    // A notification for this view's sinks (event, index value, prior row,
    // the row's values in this view's columns); nothing when it has none.
    void Notify(ULONG ulEvent, const SPropValue* lpIndex, const RowSlot* prior,
                const SPropValue* lpRow, ULONG cRow, Deliveries& out);
    void NotifyChanged(Deliveries& out);

    // Sort columns in order; a row without a value sorts after the rows
    // with one (before them when descending); ties keep the table data's
    // order.
    bool Less(const ViewRow& a, const ViewRow& b) const override;

private:
    ~CTableView() override;

    struct Bookmark {
        std::size_t index = 0;
        RowSlot* slot = nullptr;  // null: past the last row
        bool bMoved = false;
    };
    struct Sink {
        ULONG_PTR ulConnection;
        ULONG ulEventMask;
        ComPtr<IMAPIAdviseSink> sink;
    };

    HRESULT Fail(HRESULT hr, std::string text);
    // The row for a slot, with sort keys from the given values.
    ViewRow MakeRow(RowSlot* slot, const SPropValue* lpProps, ULONG cValues) const;
    // The same into *pRow, reusing its storage.
    void FillRow(RowSlot* slot, const SPropValue* lpProps, ULONG cValues, ViewRow* pRow) const;
    bool Passes(const SPropValue* lpProps, ULONG cValues) const;
    // Position of the slot whose keys are those of the given values, or
    // npos.
    std::size_t Locate(RowSlot* slot, const SPropValue* lpProps, ULONG cValues) const;
    // Inserts the row at its place and keeps the cursor and bookmarks on
    // their rows; returns the row's position.
    std::size_t Insert(ViewRow row);
    void RemoveAt(std::size_t pos);
    void DiscardBookmarks();
    HRESULT ResolveOrigin(BOOKMARK bk, std::size_t* lpIndex, bool* lpbMoved) const;
    // The row's values in this view's columns, as one block.
    HRESULT Project(const RowSlot& slot, LPSPropValue* lppProps, ULONG* lpcValues) const;
    const SPropValue* IndexValueOf(const RowSlot& slot) const;

    ComPtr<CTableData> m_data;
    CALLERRELEASE* m_lpfRelease;
    ULONG_PTR m_ulCallerData;
    std::vector<ULONG> m_columns;
    std::unique_ptr<CRestriction> m_restriction;
    std::vector<SSortOrder> m_sort;
    CViewRows m_rows{*this};
    mutable ViewRow m_probe;  // Locate's, reused from call to call
    std::size_t m_cursor = 0;
    std::map<BOOKMARK, Bookmark> m_bookmarks;
    // Bookmarks Restrict or SortTable discarded: they answer
    // MAPI_E_INVALID_BOOKMARK until freed.
    std::set<BOOKMARK> m_discarded;
    BOOKMARK m_nextBookmark = BOOKMARK_END + 1;
    std::vector<Sink> m_sinks;
    ULONG_PTR m_nextConnection = 1;
    HRESULT m_hrLast = S_OK;
    std::string m_strLastError;
};

}  // namespace mapi::core
