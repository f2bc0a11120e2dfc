// Table data: rows kept in memory, keyed by one index column, with views
// (IMAPITable) that share the rows, follow every change and notify their
// advise sinks.
//
// The table data is safe across threads: every method takes the table's
// lock. A view has its own lock and is meant for one client at a time, but
// may be used while other threads change the table data. Notifications are
// delivered after the locks are released, on the thread that changed the
// data.
#pragma once

#include "mapi/interfaces.h"
#include "mapi/mapidefs.h"

// HrDeleteRows: delete every row (the row set may then be null).
inline constexpr ULONG TAD_ALL_ROWS = 0x00000001;

// Creates table data with the columns lpSPropTagArrayColumns and
// ulPropTagIndexColumn as the key of HrModifyRow,
// HrDeleteRow and HrQueryRow; every row must carry a value for it.
// lpInterface must be null or IID_IMAPITableData. ulTableType
// (TBLTYPE_SNAPSHOT, TBLTYPE_KEYSET, TBLTYPE_DYNAMIC) is what views report
// in GetStatus. Blocks handed to callers come from lpAllocateBuffer and
// lpAllocateMore. *lppTableData has one reference.
//
// A view's initial columns are the creation columns followed by every
// column a row has brought since (in the order first seen): columns that
// HrModifyRow adds are not added to open views, but later views show them.
//
// Rows keep the order in which they were first added (HrInsertRow places a
// row at a given position, uliRow being the position it takes); a view
// shows that order until SortTable.
//
// Views, as this subsystem gives them:
//  - Every operation completes before it returns: TBL_BATCH and TBL_ASYNC
//    are accepted, GetStatus answers TBLSTAT_COMPLETE, Abort and
//    WaitForCompletion answer S_OK. Categorized sorting is not offered
//    (MAPI_E_TOO_COMPLEX); ExpandRow, CollapseRow, GetCollapseState and
//    SetCollapseState answer MAPI_E_NO_SUPPORT.
//  - A column the row lacks comes back as PT_ERROR with MAPI_E_NOT_FOUND;
//    PR_NULL columns come back as PR_NULL; a column of type PT_UNSPECIFIED
//    gives the row's value of that identifier, with its real type.
//  - Strings sort and compare (RES_PROPERTY) without regard to case
//    (mapi/textfold.h); rows without a sort column's value sort after the
//    others (before them when descending); ties keep the table's order.
//  - QueryRows with a negative count first moves back that many rows and
//    leaves the cursor there, then returns them in table order. FindRow
//    with DIR_BACKWARD starts at the row before the origin (the last row
//    from BOOKMARK_END) and answers MAPI_E_NOT_FOUND when no row before it
//    matches.
//  - Restrict and SortTable move the cursor to the first row and discard
//    every bookmark but the three predefined ones: SeekRow and FindRow
//    from a discarded one answer MAPI_E_INVALID_BOOKMARK, and FreeBookmark
//    of it still succeeds. A bookmark whose row went moves to the next row
//    and SeekRow/FindRow from it answer MAPI_W_POSITION_CHANGED; bookmarks
//    follow their rows when a bulk change rebuilds the view.
//  - The cursor and bookmarks stay on their rows as rows come and go
//    before them; a cursor past the last row sees rows appended later.
//  - Advise needs fnevTableModified. Sinks hear TABLE_ROW_ADDED,
//    TABLE_ROW_MODIFIED and TABLE_ROW_DELETED for the rows the view shows
//    (propPrior: the index value of the row before it), and TABLE_CHANGED
//    when more than eight rows changed in one call or all rows went.
//    HrNotify tells every view of a row as TABLE_ROW_MODIFIED without
//    changing the row.
//  - RES_PROPERTY with RELOP_RE takes an ECMAScript regular expression
//    that may match anywhere in the string.
//
// Cost: adding, changing or deleting one row takes O(log n) in each open
// view (a view keeps its rows in an order-statistic tree, so that no other
// row moves; a change that keeps the row's place replaces it there), and
// deleted rows are compacted once their marks are half the table or at
// the end of an HrDeleteRows call. Restrict and SortTable take O(n log n)
// (O(n) without a sort order); testing a row against a restriction
// allocates nothing.
SCODE CreateTable(LPCIID lpInterface, LPALLOCATEBUFFER lpAllocateBuffer,
                  LPALLOCATEMORE lpAllocateMore, LPFREEBUFFER lpFreeBuffer, LPVOID lpvReserved,
                  ULONG ulTableType, ULONG ulPropTagIndexColumn,
                  LPSPropTagArray lpSPropTagArrayColumns, LPTABLEDATA* lppTableData);

// Evaluates a restriction against one row's values, as views do. Returns
// S_OK and sets *lpbMatch, or MAPI_E_TOO_COMPLEX for a malformed or
// unknown restriction (null pointers, RES_SUBRESTRICTION, a content
// restriction on a type other than string or binary).
HRESULT HrEvaluateRestriction(LPSRestriction lpRes, ULONG cValues, LPSPropValue lpProps,
                              BOOL* lpbMatch);
