// In-memory property objects.
#pragma once

#include "mapi/interfaces.h"
#include "mapi/mapidefs.h"

// Creates an empty property object (IMAPIPropData over IMAPIProp): GetProps
// answers missing tags with PT_ERROR values holding MAPI_E_NOT_FOUND and
// MAPI_W_ERRORS_RETURNED; SetProps and DeleteProps change it at once
// (SetProps skips PR_NULL and PT_ERROR values without a problem, and
// refuses an array holding a PT_OBJECT value with MAPI_E_INVALID_PARAMETER,
// changing nothing);
// GetPropList lists the stored tags; SaveChanges succeeds (there is nothing
// behind it). lpInterface must be null or IID_IMAPIPropData. Out blocks
// come from lpAllocateBuffer and lpAllocateMore. *lppPropData has one
// reference. The object is safe across threads (one lock).
SCODE CreateIProp(LPCIID lpInterface, LPALLOCATEBUFFER lpAllocateBuffer,
                  LPALLOCATEMORE lpAllocateMore, LPFREEBUFFER lpFreeBuffer, LPVOID lpvReserved,
                  LPPROPDATA* lppPropData);
