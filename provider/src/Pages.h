// The page tables of the provider's display tables: the three details pages
// of mail users, the two of containers and distribution lists, and the
// configuration page, read-only (the root container's details) or editable
// (ServiceEntry's sheet). Built once, never changed; safe to share.
#pragma once

#include "mapi/dtable.h"

namespace mtadbk {

// A details description: the module instance handle and a fixed page table
// to hand to the display-table builder.
struct DetailsPages {
    HINSTANCE hInstance = nullptr;
    LPDTPAGE lpPages = nullptr;
    ULONG cPages = 0;

    // Builds a new display table of the pages. *lppTblData (when not null)
    // receives its table data.
    HRESULT BuildTable(LPMAPITABLE* lppTable, LPTABLEDATA* lppTblData = nullptr) const;
};

DetailsPages MailUserPages(HINSTANCE hInstance);
DetailsPages ListPages(HINSTANCE hInstance);
DetailsPages ConfigPages(HINSTANCE hInstance, bool bEditable);

}  // namespace mtadbk
