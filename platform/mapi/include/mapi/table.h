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

// Creates table data with the columns lpSPropTagArrayColumns (a view's
// initial columns) and ulPropTagIndexColumn as the key of HrModifyRow,
// HrDeleteRow and HrQueryRow; every row must carry a value for it.
// lpInterface must be null or IID_IMAPITableData. ulTableType
// (TBLTYPE_SNAPSHOT, TBLTYPE_KEYSET, TBLTYPE_DYNAMIC) is what views report
// in GetStatus. Blocks handed to callers come from lpAllocateBuffer and
// lpAllocateMore. *lppTableData has one reference.
//
// Rows keep the order in which they were first added (HrInsertRow places a
// row at a given position); a view shows that order until SortTable.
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
