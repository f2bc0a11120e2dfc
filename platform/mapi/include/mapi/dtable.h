// Display tables: the description of a property sheet (pages and their
// controls) that a provider hands to the subsystem, which shows it over a
// property object through the current renderer (mapi/renderer.h).
//
// A provider describes each page with a DTPAGE naming a dialog template of
// its module and listing DTCTL entries; BuildDisplayTable turns the pages
// into a table with one row per page and per control, in page-table order.
// Each row carries:
//   PR_ROWID              0, 1, 2, ... (the index column)
//   PR_CONTROL_TYPE       DTCT_...
//   PR_CONTROL_FLAGS      the DTCTL's DT_... flags
//   PR_CONTROL_ID         the DTCTL's notification bytes (may be empty); a
//                         table-data HrNotify carrying these bytes makes the
//                         renderer read the control's property again
//   PR_XPOS, PR_YPOS, PR_DELTAX, PR_DELTAY
//                         the control's rectangle in dialog units, from the
//                         dialog template (a page: 0, 0 and the dialog size)
//   PR_CONTROL_STRUCTURE  the control's DTBL... structure packed in
//                         little-endian order, strings after it, each ulb...
//                         field the byte offset of its string in the blob
//   PR_DISPLAY_NAME       the control's text from the template (a page: the
//                         dialog caption), mnemonics kept
// Renderers read the rows back with HrReadDisplayTable.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/interfaces.h"
#include "mapi/memory.h"

// Control structures, as a provider writes them. The ulb... string fields
// are ignored on input: label texts come from the dialog template and edit
// filters from DTCTL::lpszFilter.
struct DTBLLABEL {
    ULONG ulbLpszLabel;
    ULONG ulFlags;
};
struct DTBLEDIT {
    ULONG ulbLpszCharsAllowed;
    ULONG ulFlags;
    ULONG ulNumCharsAllowed;
    ULONG ulPropTag;
};
struct DTBLLBX {
    ULONG ulFlags;
    ULONG ulPRSetProperty;  // PR_NULL: the selection is stored nowhere
    ULONG ulPRTableName;    // object property opened as IID_IMAPITable
};
struct DTBLCOMBOBOX {
    ULONG ulbLpszCharsAllowed;
    ULONG ulFlags;
    ULONG ulNumCharsAllowed;
    ULONG ulPRPropertyName;
    ULONG ulPRTableName;
};
struct DTBLDDLBX {
    ULONG ulFlags;
    ULONG ulPRDisplayProperty;
    ULONG ulPRSetProperty;
    ULONG ulPRTableName;
};
struct DTBLCHECKBOX {
    ULONG ulbLpszLabel;
    ULONG ulFlags;
    ULONG ulPRPropertyName;
};
struct DTBLGROUPBOX {
    ULONG ulbLpszLabel;
    ULONG ulFlags;
};
struct DTBLBUTTON {
    ULONG ulbLpszLabel;
    ULONG ulFlags;
    ULONG ulPRControl;  // object property opened as IID_IMAPIControl
};
struct DTBLPAGE {
    ULONG ulbLpszLabel;
    ULONG ulFlags;
    ULONG ulbLpszComponent;
    ULONG ulContext;
};
struct DTBLRADIOBUTTON {
    ULONG ulbLpszLabel;
    ULONG ulFlags;
    ULONG ulcButtons;
    ULONG ulPropTag;
    LONG lReturnValue;
};
struct DTBLMVLISTBOX {
    ULONG ulFlags;
    ULONG ulMVPropTag;
};

struct DTCTL {
    ULONG ulCtlType;   // DTCT_...
    ULONG ulCtlFlags;  // DT_...
    LPBYTE lpbNotif;   // notification bytes, or null
    ULONG cbNotif;
    LPTSTR lpszFilter;  // edits and combo boxes: allowed characters ("*": any)
    ULONG ulItemID;     // the control's identifier in the dialog template
    union {
        LPVOID lpv;
        DTBLLABEL* lplabel;
        DTBLEDIT* lpedit;
        DTBLLBX* lplbx;
        DTBLCOMBOBOX* lpcombobox;
        DTBLDDLBX* lpddlbx;
        DTBLCHECKBOX* lpcheckbox;
        DTBLGROUPBOX* lpgroupbox;
        DTBLBUTTON* lpbutton;
        DTBLRADIOBUTTON* lpradiobutton;
        DTBLMVLISTBOX* lpmvlbx;
        DTBLPAGE* lppage;
    } ctl;
};
using LPDTCTL = DTCTL*;

struct DTPAGE {
    ULONG cctl;
    LPTSTR lpszResourceName;  // unused: the template is found by ulItemID
    union {
        LPTSTR lpszComponent;  // help component
        ULONG ulItemID;
    };
    LPDTCTL lpctl;
};
using LPDTPAGE = DTPAGE*;

// A dialog identifier passed where a resource name is expected.
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE(id) (reinterpret_cast<LPTSTR>(static_cast<ULONG_PTR>(id)))
#endif

// Builds a display table from cPages pages. A page's dialog template is the
// module's dialog named by lpszResourceName: MAKEINTRESOURCE(id), "#id" or
// the decimal id. Each page gets one DTCT_PAGE row first: its caption and
// size from the template, its help component from DTPAGE::lpszComponent
// (when that holds a string), its flags and help context from the page's
// own DTCT_PAGE control when it lists one. Every other control's rectangle
// and text come from the template's control with the DTCTL's ulItemID.
//
// Returns MAPI_E_INVALID_PARAMETER for null routines, pages, controls or out
// pointers, or a structure pointer missing for a control kind that needs one;
// MAPI_E_NOT_FOUND (with no table made) when hInstance is null, a page's
// template is not in the module or a control's identifier is not in its
// template; MAPI_E_NO_SUPPORT for an unknown control type; otherwise the
// result of CreateTable and HrModifyRow. On S_OK *lppTable holds a view of
// the rows and *lppTblData (when not null) the table data; the caller
// releases both. lpMalloc and ulFlags are not used.
MAPI_EXPORT HRESULT BuildDisplayTable(LPALLOCATEBUFFER lpAllocateBuffer,
                                      LPALLOCATEMORE lpAllocateMore, LPFREEBUFFER lpFreeBuffer,
                                      LPVOID lpMalloc, HINSTANCE hInstance, ULONG cPages,
                                      LPDTPAGE lpPage, ULONG ulFlags, LPMAPITABLE* lppTable,
                                      LPTABLEDATA* lppTblData);

namespace mapi {

// One row of a display table, decoded.
struct DisplayControl {
    ULONG ulRowId = 0;
    ULONG ulType = 0;      // DTCT_...
    ULONG ulCtlFlags = 0;  // DT_...
    std::string strNotif;  // PR_CONTROL_ID bytes
    LONG x = 0, y = 0, cx = 0, cy = 0;
    std::string strText;  // PR_DISPLAY_NAME: template text or page caption
    ULONG ulStructFlags = 0;
    ULONG ulPropTag = PR_NULL;     // edit, combo, check box, radio: the value
    ULONG ulLimit = 0;             // edit, combo: characters allowed
    std::string strFilter;         // edit, combo
    ULONG ulTableTag = PR_NULL;    // list, drop-down, combo: the row source
    ULONG ulSetTag = PR_NULL;      // list, drop-down: where the choice goes
    ULONG ulDisplayTag = PR_NULL;  // drop-down: the column shown
    ULONG ulControlTag = PR_NULL;  // button: the IMAPIControl property
    std::string strComponent;      // page: help component
    ULONG ulContext = 0;           // page: help context
    ULONG ulButtons = 0;           // radio button: buttons in its group
    LONG lReturnValue = 0;         // radio button: its value
};

struct DisplayPage {
    DisplayControl page;                   // the DTCT_PAGE row
    std::vector<DisplayControl> controls;  // in table order
};

// Decodes one row. MAPI_E_CORRUPT_DATA when a column is missing or the
// structure is too short for its control type.
HRESULT HrDecodeDisplayRow(const SRow& row, DisplayControl* pControl);

// Reads a whole display table through its IMAPITable (all rows, in PR_ROWID
// order) and groups the controls under their pages. Controls before the
// first page row are refused with MAPI_E_CORRUPT_DATA.
HRESULT HrReadDisplayTable(LPMAPITABLE lpTable, std::vector<DisplayPage>* pPages);

// What every renderer needs to show a decoded table.

// A control text as a caption: '&' markers removed, surrounding spaces and a
// trailing ':' cut ("&Name: " gives "Name").
std::string DisplayCaption(const std::string& text);

// The innermost group box of the page that frames control (holds the
// centre of its rectangle), or null when none does. A group box is framed
// only by a larger one, or by an equal one earlier in the table. The
// pointer is into page.controls.
const DisplayControl* DisplayGroupFor(const DisplayPage& page, const DisplayControl& control);

// The caption of the label that names a value control: the nearest label
// left of it on its line, else the nearest one just above it that overlaps
// it sideways and names no other value control (edit, list, combo or
// drop-down) on that control's own line. Only labels framed by the same
// group box as the control count, or outside every box for a control
// outside every box. Empty when the page has no such label.
std::string DisplayLabelFor(const DisplayPage& page, const DisplayControl& control);

// The values a sheet shows, read from lpProps with one GetProps for all
// the tags (a provider's GetProps may run a statement per call). Find
// answers a tag's value when it came back with that tag, else null (also
// when the call failed: the sheet then shows empty values).
class CSheetValues {
public:
    CSheetValues(LPMAPIPROP lpProps, const std::vector<ULONG>& tags);
    const SPropValue* Find(ULONG ulPropTag) const;

private:
    MAPIBlock<SPropValue> m_values;
    ULONG m_cValues = 0;
};

// The number of characters (code points) in UTF-8 text, which is what an
// edit's limit counts; a byte that is not valid UTF-8 counts as one.
std::size_t DisplayCharacterCount(const std::string& text);

// Watches a display table for as long as it lives and collects the
// PR_CONTROL_ID bytes of the rows it reports modified (TABLE_ROW_MODIFIED):
// the controls whose properties a renderer must read again. Advises in the
// constructor (a table that refuses is simply not watched) and unadvises in
// the destructor; the table must outlive the watch. Notifications may
// arrive on any thread.
class CDisplayTableWatch {
public:
    explicit CDisplayTableWatch(LPMAPITABLE lpTable);
    ~CDisplayTableWatch();
    CDisplayTableWatch(const CDisplayTableWatch&) = delete;
    CDisplayTableWatch& operator=(const CDisplayTableWatch&) = delete;

    // The notification bytes collected since the last call; forgets them.
    std::set<std::string> TakeChanged();

private:
    static LONG OnTableChange(LPVOID lpvContext, ULONG cNotification,
                              LPNOTIFICATION lpNotifications);

    LPMAPITABLE m_lpTable;
    ComPtr<IMAPIAdviseSink> m_sink;
    ULONG_PTR m_ulConnection = 0;
    std::mutex m_mutex;
    std::set<std::string> m_changed;
};

}  // namespace mapi
