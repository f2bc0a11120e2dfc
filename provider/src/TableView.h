// CTableView: the provider's wrapper of a MAPI table view. Every method
// goes to the wrapped view unchanged except Restrict, which turns each
// ambiguous-name restriction (PR_ANR, also inside RES_AND, RES_OR and
// RES_NOT) into a case-insensitive substring match of the typed text's
// first word against PR_DISPLAY_NAME. Its lock is the object base's atomic
// count; the wrapped view is MAPI's and as thread-safe as that is.
#pragma once

#include "mapi/comptr.h"
#include "mapi/objectbase.h"

namespace mtadbk {

// Wraps lpView (the wrapper takes over the reference) and returns the
// wrapper with one reference in *lppTable.
HRESULT WrapTableView(LPMAPITABLE lpView, ULONG ulItem, LPMAPITABLE* lppTable);

}  // namespace mtadbk
