// MAPI's utility functions over property values, rows and tables. All are
// plain functions, safe across threads as long as the data they are given
// is not changed by another thread at the same time.
#pragma once

#include <string>

#include "mapi/interfaces.h"
#include "mapi/mapidefs.h"

// The first value in lpPropArray[0..cValues) whose tag is ulPropTag, or
// null. A tag of type PT_UNSPECIFIED matches any type with that identifier.
LPSPropValue PpropFindProp(LPSPropValue lpPropArray, ULONG cValues, ULONG ulPropTag);

// Reads one property. *lppProp is one block for MAPIFreeBuffer. A missing
// property gives MAPI_E_NOT_FOUND (never a PT_ERROR value).
HRESULT HrGetOneProp(LPMAPIPROP lpMAPIProp, ULONG ulPropTag, LPSPropValue* lppProp);

// Sets one property; a problem reported for it becomes the result.
HRESULT HrSetOneProp(LPMAPIPROP lpMAPIProp, LPSPropValue lpProp);

// True when the object has the property (GetProps gives no error for it).
BOOL FPropExists(LPMAPIPROP lpMAPIProp, ULONG ulPropTag);

// Reads every row of a table that passes lpRestriction, in lpSortOrderSet's
// order, with the columns lpPropTags (each may be null: the table's own
// settings stay). crowsMax > 0 limits the number of rows; 0 means all; more
// rows than that is MAPI_E_TABLE_TOO_BIG. Uses only the IMAPITable
// interface it is given (SetColumns, Restrict, SortTable, SeekRow,
// QueryRows). *lppRows is freed with FreeProws.
HRESULT HrQueryAllRows(LPMAPITABLE lpTable, LPSPropTagArray lpPropTags,
                       LPSRestriction lpRestriction, LPSSortOrderSet lpSortOrderSet, LONG crowsMax,
                       LPSRowSet* lppRows);

// Frees a row set: each row's value array, then the set. Null is accepted.
void FreeProws(LPSRowSet lpRows);
// Frees an address list: each entry's value array, then the list.
void FreePadrlist(LPADRLIST lpAdrList);

// Bytes needed to copy cValues values with ScCopyProps (values and every
// string, binary, GUID and multi-value array they point to, each rounded up
// to 8). MAPI_E_INVALID_PARAMETER for an unknown property type.
SCODE ScCountProps(int cValues, LPSPropValue lpPropArray, ULONG* lpcb);

// Copies cValues values into lpvDst, which has room for ScCountProps bytes;
// pointers in the copy point into lpvDst. *lpcb (if given) gets the bytes
// used.
SCODE ScCopyProps(int cValues, LPSPropValue lpPropArray, LPVOID lpvDst, ULONG* lpcb);

// Copies one value into lpDst; what it points to is allocated with
// lpfAllocMore on lpvObject.
SCODE PropCopyMore(LPSPropValue lpDst, LPSPropValue lpSrc, LPALLOCATEMORE lpfAllocMore,
                   LPVOID lpvObject);

// Copies cValues values into one new block from lpfAllocBuffer.
SCODE ScDupPropset(int cValues, LPSPropValue lpPropArray, LPALLOCATEBUFFER lpfAllocBuffer,
                   LPSPropValue* lppPropArray);

// Size in bytes of a value's data (strings with their terminating zero).
ULONG UlPropSize(LPSPropValue lpProp);

// Orders two values of the same type: < 0, 0, > 0. Strings compare without
// regard to case (mapi/textfold.h). Values of different types order by
// type.
LONG LPropCompareProp(LPSPropValue lpPropA, LPSPropValue lpPropB);

// lpProp1 relop lpProp2 (RELOP_LT ... RELOP_NE). False for values of
// different types and for RELOP_RE.
BOOL FPropCompareProp(LPSPropValue lpProp1, ULONG ulRelOp, LPSPropValue lpProp2);

// Content match of a string or binary value (RES_CONTENT semantics):
// ulFuzzyLevel's low word is FL_FULLSTRING, FL_SUBSTRING or FL_PREFIX;
// FL_IGNORECASE compares without regard to case; FL_LOOSE also ignores case
// (and is otherwise treated as FL_IGNORECASE). False when the types differ.
BOOL FPropContainsProp(LPSPropValue lpPropSrc, LPSPropValue lpPropPattern, ULONG ulFuzzyLevel);

// An advise sink that calls lpfnCallback(lpvContext, ...) on each
// notification. *lppAdviseSink has one reference.
HRESULT HrAllocAdviseSink(LPNOTIFCALLBACK lpfnCallback, LPVOID lpvContext,
                          LPMAPIADVISESINK* lppAdviseSink);

// Releases lpUnk if not null and returns the new count (0 for null).
ULONG UlRelease(LPVOID lpUnk);

namespace mapi {

// A code, tag or flag word as messages show it: "0x8004010F".
std::string HexCode(ULONG value);

}  // namespace mapi
