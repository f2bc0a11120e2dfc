/*
 * Turns dialog templates and control descriptions into a display table, reads such a table back
 * into pages, and answers questions about their layout. BuildDisplayTable packs its input into
 * PendingRow records before AddRow stores them, numbered so that a page row comes just before its
 * controls. HrDecodeDisplayRow reverses the packing, with FieldCount as the shared measure of the
 * blobs, and HrReadDisplayTable regroups the sorted rows into pages. The label and group lookups
 * then work from the positions and row ids of the decoded controls. CDisplayTableWatch gathers the
 * ids of modified rows under a mutex until TakeChanged collects them.
 */
#include "mapi/dtable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/table.h"
#include "mapi/util.h"
#include "resources/resources.h"

#include "mapi/objectbase.h"

namespace {

// Used both to create the table and to query it. AddRow fills one value for each of these tags, so
// a new column needs the count, this list and AddRow changed together.
constexpr SizedSPropTagArray<10> kDisplayColumns = {
    10,
    {PR_ROWID, PR_CONTROL_TYPE, PR_CONTROL_FLAGS, PR_CONTROL_ID, PR_XPOS, PR_YPOS, PR_DELTAX,
     PR_DELTAY, PR_CONTROL_STRUCTURE, PR_DISPLAY_NAME}};

// A control structure packed in little-endian order: fixed fields first,
// then the strings they point to by offset.
class StructureWriter {
public:
    // cFields must equal the number of Field and StringField calls that follow, since Finish takes
    // it as the size of the fixed part; otherwise the string offsets would point to the wrong
    // place.
    explicit StructureWriter(std::size_t cFields) : m_cFields(cFields) {}
    void Field(ULONG value) { m_fields.push_back(value); }
    // A string field: its offset is fixed when the blob is finished.
    void StringField(const std::string& text) {
        // Remembers which slot to fill and holds it open with a zero, so that later fields keep
        // their positions.
        m_strings.push_back({m_fields.size(), text});
        m_fields.push_back(0);
    }
    std::string Finish() {
        // Offsets count from the start of the blob, so the first string sits right after the fixed
        // fields. A label with the text Name has two fields: its offset is 8, the tail takes 5
        // bytes with the terminator, and the blob is 13 bytes long.
        std::size_t offset = m_cFields * 4;
        std::string tail;
        for (const auto& [field, text] : m_strings) {
            m_fields[field] = static_cast<ULONG>(offset + tail.size());
            tail += text;
            tail += '\0';
        }
        std::string blob;
        // Shifting out the lowest byte first gives the same blob whatever the byte order of the
        // machine.
        for (ULONG value : m_fields) {
            for (int i = 0; i < 4; ++i) {
                blob += static_cast<char>((value >> (8 * i)) & 0xFF);
            }
        }
        return blob + tail;
    }

private:
    std::size_t m_cFields;
    std::vector<ULONG> m_fields;
    std::vector<std::pair<std::size_t, std::string>> m_strings;
};

// Nothing is checked here: the caller must make sure that the blob holds at least (index + 1) * 4
// bytes, as HrDecodeDisplayRow does through FieldCount.
ULONG ReadField(const std::string& blob, std::size_t index) {
    ULONG value = 0;
    for (int i = 0; i < 4; ++i) {
        // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended
        // into the higher bits where plain char is signed.
        value |= static_cast<ULONG>(static_cast<unsigned char>(blob[index * 4 + i])) << (8 * i);
    }
    return value;
}

// An offset at or past the end of the blob, or text without a terminator, gives false and leaves
// pText untouched. An offset to a lone terminator gives true and an empty string.
bool ReadString(const std::string& blob, ULONG offset, std::string* pText) {
    if (offset >= blob.size()) {
        return false;
    }
    std::size_t end = blob.find('\0', offset);
    if (end == std::string::npos) {
        return false;
    }
    *pText = blob.substr(offset, end - offset);
    return true;
}

// The number of four-byte fields at the head of a control type's structure. PackControl sizes its
// writer by it and HrDecodeDisplayRow its minimum blob length, so it must agree with the switches
// in both. Zero marks a type without a layout.
std::size_t FieldCount(ULONG type) {
    switch (type) {
        case DTCT_LABEL:
        case DTCT_GROUPBOX:
        case DTCT_MVLISTBOX:
        case DTCT_MVDDLBX:
            return 2;
        case DTCT_LBX:
        case DTCT_CHECKBOX:
        case DTCT_BUTTON:
            return 3;
        case DTCT_EDIT:
        case DTCT_DDLBX:
        case DTCT_PAGE:
            return 4;
        case DTCT_COMBOBOX:
        case DTCT_RADIOBUTTON:
            return 5;
        default:
            return 0;
    }
}

// The template id named by a resource name: MAKEINTRESOURCE(id), "#id" or
// decimal digits; -1 when it names none.
int TemplateId(LPTSTR lpszResourceName) {
    // A value below 0x10000 is an id stored in the pointer itself, not an address, so it must be
    // sorted out before the text is read.
    auto value = reinterpret_cast<ULONG_PTR>(lpszResourceName);
    if (value == 0) {
        return -1;
    }
    if (value < 0x10000) {
        return static_cast<int>(value);
    }
    const char* text = lpszResourceName;
    if (*text == '#') {
        ++text;
    }
    char* end = nullptr;
    long id = std::strtol(text, &end, 10);
    // The whole text has to be a number: #102 gives 102, while 12a, -5 or an empty text gives -1.
    if (end == text || *end != '\0' || id < 0) {
        return -1;
    }
    return static_cast<int>(id);
}

// Packs one control's structure; false when the structure pointer is null.
bool PackControl(const DTCTL& ctl, const std::string& text, std::string* pBlob) {
    StructureWriter writer(FieldCount(ctl.ulCtlType));
    const char* filter = ctl.lpszFilter ? ctl.lpszFilter : "*";
    // The cases below read through the union, so a null pointer must stop here. Page entries pass
    // this test but still end in the default case, since BuildDisplayTable packs their rows
    // itself.
    if (!ctl.ctl.lpv && ctl.ulCtlType != DTCT_PAGE) {
        return false;
    }
    // The order of the calls in each case is the layout of the blob. HrDecodeDisplayRow reads the
    // same positions back by index, so a change here needs the same change there and in
    // FieldCount.
    switch (ctl.ulCtlType) {
        case DTCT_LABEL:
            writer.StringField(text);
            writer.Field(ctl.ctl.lplabel->ulFlags);
            break;
        case DTCT_EDIT:
            writer.StringField(filter);
            writer.Field(ctl.ctl.lpedit->ulFlags);
            writer.Field(ctl.ctl.lpedit->ulNumCharsAllowed);
            writer.Field(ctl.ctl.lpedit->ulPropTag);
            break;
        case DTCT_LBX:
            writer.Field(ctl.ctl.lplbx->ulFlags);
            writer.Field(ctl.ctl.lplbx->ulPRSetProperty);
            writer.Field(ctl.ctl.lplbx->ulPRTableName);
            break;
        case DTCT_COMBOBOX:
            writer.StringField(filter);
            writer.Field(ctl.ctl.lpcombobox->ulFlags);
            writer.Field(ctl.ctl.lpcombobox->ulNumCharsAllowed);
            writer.Field(ctl.ctl.lpcombobox->ulPRPropertyName);
            writer.Field(ctl.ctl.lpcombobox->ulPRTableName);
            break;
        case DTCT_DDLBX:
            writer.Field(ctl.ctl.lpddlbx->ulFlags);
            writer.Field(ctl.ctl.lpddlbx->ulPRDisplayProperty);
            writer.Field(ctl.ctl.lpddlbx->ulPRSetProperty);
            writer.Field(ctl.ctl.lpddlbx->ulPRTableName);
            break;
        case DTCT_CHECKBOX:
            writer.StringField(text);
            writer.Field(ctl.ctl.lpcheckbox->ulFlags);
            writer.Field(ctl.ctl.lpcheckbox->ulPRPropertyName);
            break;
        case DTCT_GROUPBOX:
            writer.StringField(text);
            writer.Field(ctl.ctl.lpgroupbox->ulFlags);
            break;
        case DTCT_BUTTON:
            writer.StringField(text);
            writer.Field(ctl.ctl.lpbutton->ulFlags);
            writer.Field(ctl.ctl.lpbutton->ulPRControl);
            break;
        case DTCT_RADIOBUTTON:
            writer.StringField(text);
            writer.Field(ctl.ctl.lpradiobutton->ulFlags);
            writer.Field(ctl.ctl.lpradiobutton->ulcButtons);
            writer.Field(ctl.ctl.lpradiobutton->ulPropTag);
            // The signed value travels as its bit pattern: -1 is stored as 0xFFFFFFFF, and the
            // cast back on decoding restores -1.
            writer.Field(static_cast<ULONG>(ctl.ctl.lpradiobutton->lReturnValue));
            break;
        case DTCT_MVLISTBOX:
        case DTCT_MVDDLBX:
            writer.Field(ctl.ctl.lpmvlbx->ulFlags);
            writer.Field(ctl.ctl.lpmvlbx->ulMVPropTag);
            break;
        default:
            return false;
    }
    *pBlob = writer.Finish();
    return true;
}

// One row held in memory until the whole input has passed its checks. It owns the bytes and texts
// that AddRow lends to the table.
struct PendingRow {
    ULONG ulType = 0, ulFlags = 0;
    std::string notif, structure, text;
    res::Rect rect;
};

// The property values point straight into pending, so it must stay alive and unchanged during the
// call. It is not const because the property structures take writable pointers.
HRESULT AddRow(LPTABLEDATA lpData, ULONG rowId, PendingRow& pending) {
    SPropValue values[10] = {};
    values[0].ulPropTag = PR_ROWID;
    values[0].Value.l = static_cast<LONG>(rowId);
    values[1].ulPropTag = PR_CONTROL_TYPE;
    values[1].Value.l = static_cast<LONG>(pending.ulType);
    values[2].ulPropTag = PR_CONTROL_FLAGS;
    values[2].Value.l = static_cast<LONG>(pending.ulFlags);
    values[3].ulPropTag = PR_CONTROL_ID;
    // A control without notification bytes still gets this column, with a count of zero, which
    // OnTableChange takes as having no id.
    values[3].Value.bin.cb = static_cast<ULONG>(pending.notif.size());
    values[3].Value.bin.lpb = reinterpret_cast<LPBYTE>(pending.notif.data());
    values[4].ulPropTag = PR_XPOS;
    values[4].Value.l = pending.rect.x;
    values[5].ulPropTag = PR_YPOS;
    values[5].Value.l = pending.rect.y;
    values[6].ulPropTag = PR_DELTAX;
    values[6].Value.l = pending.rect.cx;
    values[7].ulPropTag = PR_DELTAY;
    values[7].Value.l = pending.rect.cy;
    values[8].ulPropTag = PR_CONTROL_STRUCTURE;
    values[8].Value.bin.cb = static_cast<ULONG>(pending.structure.size());
    values[8].Value.bin.lpb = reinterpret_cast<LPBYTE>(pending.structure.data());
    values[9].ulPropTag = PR_DISPLAY_NAME;
    values[9].Value.lpszA = pending.text.data();
    SRow row{0, 10, values};
    return lpData->HrModifyRow(&row);
}

}  // namespace

// lppTblData may be null, lppTable may not. Both outputs are cleared before the arguments are
// checked, so a refused call leaves null in them. Rows are numbered from 0 across the pages: two
// pages with three and two controls give page rows 0 and 4, and control rows 1 to 3 and 5 to 6.
HRESULT BuildDisplayTable(LPALLOCATEBUFFER lpAllocateBuffer, LPALLOCATEMORE lpAllocateMore,
                          LPFREEBUFFER lpFreeBuffer, LPVOID, HINSTANCE hInstance, ULONG cPages,
                          LPDTPAGE lpPage, ULONG, LPMAPITABLE* lppTable, LPTABLEDATA* lppTblData) {
    return mapi::Guarded([&]() -> HRESULT {
        if (lppTable) {
            *lppTable = nullptr;
        }
        if (lppTblData) {
            *lppTblData = nullptr;
        }
        if (!lpAllocateBuffer || !lpAllocateMore || !lpFreeBuffer || !lppTable || cPages == 0 ||
            !lpPage) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (!hInstance) {
            return MAPI_E_NOT_FOUND;
        }

        // Everything is checked and packed before a table exists.
        std::vector<PendingRow> rows;
        for (ULONG p = 0; p < cPages; ++p) {
            const DTPAGE& page = lpPage[p];
            if (page.cctl && !page.lpctl) {
                return MAPI_E_INVALID_PARAMETER;
            }
            const res::DialogTemplate* dialog =
                hInstance->FindDialog(TemplateId(page.lpszResourceName));
            if (!dialog) {
                return MAPI_E_NOT_FOUND;
            }

            PendingRow pageRow;
            pageRow.ulType = DTCT_PAGE;
            pageRow.text = dialog->strCaption;
            pageRow.rect = {0, 0, dialog->cx, dialog->cy};
            std::string component;
            // As with resource names, a value below 0x10000 is not a string pointer; the component
            // then stays empty.
            auto componentValue = reinterpret_cast<ULONG_PTR>(page.lpszComponent);
            if (componentValue >= 0x10000) {
                component = page.lpszComponent;
            }
            ULONG context = 0;
            // Looks for the entry that describes the page itself, wherever it stands in the array,
            // and uses the first one. Without one the page row is still written, with zero flags,
            // no notification bytes and context 0.
            for (ULONG c = 0; c < page.cctl; ++c) {
                const DTCTL& ctl = page.lpctl[c];
                if (ctl.ulCtlType != DTCT_PAGE) {
                    continue;
                }
                pageRow.ulFlags = ctl.ulCtlFlags;
                if (ctl.lpbNotif && ctl.cbNotif) {
                    pageRow.notif.assign(reinterpret_cast<const char*>(ctl.lpbNotif), ctl.cbNotif);
                }
                if (ctl.ctl.lppage) {
                    context = ctl.ctl.lppage->ulContext;
                }
                break;
            }
            // The fields are the caption offset, a zero that is decoded as the structure flags,
            // the component offset and the context. The count of 4 must match FieldCount for a
            // page.
            StructureWriter pageWriter(4);
            pageWriter.StringField(pageRow.text);
            pageWriter.Field(0);
            pageWriter.StringField(component);
            pageWriter.Field(context);
            pageRow.structure = pageWriter.Finish();
            rows.push_back(std::move(pageRow));

            for (ULONG c = 0; c < page.cctl; ++c) {
                const DTCTL& ctl = page.lpctl[c];
                if (ctl.ulCtlType == DTCT_PAGE) {
                    continue;
                }
                // Types without a layout are turned away here, so a false from PackControl below
                // can only mean a null structure pointer.
                if (FieldCount(ctl.ulCtlType) == 0) {
                    return MAPI_E_NO_SUPPORT;
                }
                // Text and position come from the dialog template, matched by item id; the
                // caller's entry supplies the type, flags, notification bytes and structure.
                const res::ControlTemplate* control =
                    dialog->FindControl(static_cast<int>(ctl.ulItemID));
                if (!control) {
                    return MAPI_E_NOT_FOUND;
                }
                PendingRow row;
                row.ulType = ctl.ulCtlType;
                row.ulFlags = ctl.ulCtlFlags;
                if (ctl.cbNotif && !ctl.lpbNotif) {
                    return MAPI_E_INVALID_PARAMETER;
                }
                if (ctl.cbNotif) {
                    row.notif.assign(reinterpret_cast<const char*>(ctl.lpbNotif), ctl.cbNotif);
                }
                row.text = control->strText;
                row.rect = control->rect;
                if (!PackControl(ctl, row.text, &row.structure)) {
                    return MAPI_E_INVALID_PARAMETER;
                }
                rows.push_back(std::move(row));
            }
        }

        LPTABLEDATA data = nullptr;
        HRESULT hr =
            CreateTable(&IID_IMAPITableData, lpAllocateBuffer, lpAllocateMore, lpFreeBuffer,
                        nullptr, TBLTYPE_DYNAMIC, PR_ROWID, kDisplayColumns.get(), &data);
        if (FAILED(hr)) {
            return hr;
        }
        // Owns the reference to the table data, so that the early returns below release it. At the
        // end it passes to the caller through lppTblData, or is dropped when the caller did not
        // ask for it.
        mapi::ComPtr<IMAPITableData> holder(data);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (hr = AddRow(data, static_cast<ULONG>(i), rows[i]); FAILED(hr)) {
                return hr;
            }
        }
        if (hr = data->HrGetView(nullptr, nullptr, 0, lppTable); FAILED(hr)) {
            return hr;
        }
        if (lppTblData) {
            *lppTblData = holder.release();
        }
        return S_OK;
    });
}

namespace mapi {

// Decodes into a local control and assigns it only at the end, so pControl is unchanged on
// failure. Row id, type, flags and structure are required; position, size, text and notification
// id may be absent and then keep the defaults of DisplayControl.
HRESULT HrDecodeDisplayRow(const SRow& row, DisplayControl* pControl) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!pControl || (row.cValues && !row.lpProps)) {
            return MAPI_E_INVALID_PARAMETER;
        }
        auto find = [&](ULONG tag) { return PpropFindProp(row.lpProps, row.cValues, tag); };
        LPSPropValue rowId = find(PR_ROWID), type = find(PR_CONTROL_TYPE),
                     flags = find(PR_CONTROL_FLAGS), structure = find(PR_CONTROL_STRUCTURE);
        if (!rowId || !type || !flags || !structure) {
            return MAPI_E_CORRUPT_DATA;
        }
        DisplayControl control;
        control.ulRowId = rowId->Value.ul;
        control.ulType = type->Value.ul;
        control.ulCtlFlags = flags->Value.ul;
        if (LPSPropValue id = find(PR_CONTROL_ID)) {
            control.strNotif.assign(reinterpret_cast<const char*>(id->Value.bin.lpb),
                                    id->Value.bin.cb);
        }
        if (LPSPropValue value = find(PR_XPOS)) {
            control.x = value->Value.l;
        }
        if (LPSPropValue value = find(PR_YPOS)) {
            control.y = value->Value.l;
        }
        if (LPSPropValue value = find(PR_DELTAX)) {
            control.cx = value->Value.l;
        }
        if (LPSPropValue value = find(PR_DELTAY)) {
            control.cy = value->Value.l;
        }
        if (LPSPropValue value = find(PR_DISPLAY_NAME)) {
            control.strText = value->Value.lpszA;
        }

        std::string blob(reinterpret_cast<const char*>(structure->Value.bin.lpb),
                         structure->Value.bin.cb);
        std::size_t fields = FieldCount(control.ulType);
        // Guards the ReadField calls below, whose indexes stay under the count for their type. An
        // edit control, with four fields, needs at least 16 bytes.
        if (fields == 0 || blob.size() < fields * 4) {
            return MAPI_E_CORRUPT_DATA;
        }
        auto field = [&](std::size_t i) { return ReadField(blob, i); };
        bool ok = true;
        std::string label;
        // Where field 0 is the offset of the control's own text or the page caption, it is not
        // read, because the same text is taken from the display name. The filter and the component
        // are stored in the blob alone, so a bad offset for them makes the row corrupt.
        switch (control.ulType) {
            case DTCT_LABEL:
            case DTCT_GROUPBOX:
                control.ulStructFlags = field(1);
                break;
            case DTCT_EDIT:
                ok = ReadString(blob, field(0), &control.strFilter);
                control.ulStructFlags = field(1);
                control.ulLimit = field(2);
                control.ulPropTag = field(3);
                break;
            case DTCT_LBX:
                control.ulStructFlags = field(0);
                control.ulSetTag = field(1);
                control.ulTableTag = field(2);
                break;
            case DTCT_COMBOBOX:
                ok = ReadString(blob, field(0), &control.strFilter);
                control.ulStructFlags = field(1);
                control.ulLimit = field(2);
                control.ulPropTag = field(3);
                control.ulTableTag = field(4);
                break;
            case DTCT_DDLBX:
                control.ulStructFlags = field(0);
                control.ulDisplayTag = field(1);
                control.ulSetTag = field(2);
                control.ulTableTag = field(3);
                break;
            case DTCT_CHECKBOX:
                control.ulStructFlags = field(1);
                control.ulPropTag = field(2);
                break;
            case DTCT_BUTTON:
                control.ulStructFlags = field(1);
                control.ulControlTag = field(2);
                break;
            case DTCT_PAGE:
                control.ulStructFlags = field(1);
                ok = ReadString(blob, field(2), &control.strComponent);
                control.ulContext = field(3);
                break;
            case DTCT_RADIOBUTTON:
                control.ulStructFlags = field(1);
                control.ulButtons = field(2);
                control.ulPropTag = field(3);
                control.lReturnValue = static_cast<LONG>(field(4));
                break;
            case DTCT_MVLISTBOX:
            case DTCT_MVDDLBX:
                control.ulStructFlags = field(0);
                control.ulPropTag = field(1);
                break;
        }
        if (!ok) {
            return MAPI_E_CORRUPT_DATA;
        }
        *pControl = std::move(control);
        return S_OK;
    });
}

// pPages is emptied first and filled only when the whole table has been decoded, so a failure
// while reading leaves it empty rather than half filled.
HRESULT HrReadDisplayTable(LPMAPITABLE lpTable, std::vector<DisplayPage>* pPages) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lpTable || !pPages) {
            return MAPI_E_INVALID_PARAMETER;
        }
        pPages->clear();
        // Only the order of the rows tells which page a control belongs to, so they must come
        // sorted by row id.
        SizedSSortOrderSet<1> byRow = {1, 0, 0, {{PR_ROWID, TABLE_SORT_ASCEND}}};
        LPSRowSet rows = nullptr;
        HRESULT hr = HrQueryAllRows(lpTable, kDisplayColumns.get(), nullptr, byRow.get(), 0, &rows);
        if (FAILED(hr)) {
            return hr;
        }
        std::vector<DisplayPage> pages;
        for (ULONG r = 0; r < rows->cRows && SUCCEEDED(hr); ++r) {
            DisplayControl control;
            hr = HrDecodeDisplayRow(rows->aRow[r], &control);
            if (FAILED(hr)) {
                break;
            }
            if (control.ulType == DTCT_PAGE) {
                // A page row opens a new page, and the controls after it belong there up to the
                // next page row. Rows 0 (page), 1, 2, 3 (page) and 4 give one page with two
                // controls and one with a single control.
                pages.push_back({std::move(control), {}});
            } else if (pages.empty()) {
                hr = MAPI_E_CORRUPT_DATA;
            } else {
                pages.back().controls.push_back(std::move(control));
            }
        }
        // The loop leaves with break or a failed hr instead of returning, so that the row set is
        // freed here in both outcomes.
        FreeProws(rows);
        if (FAILED(hr)) {
            return hr;
        }
        *pPages = std::move(pages);
        return S_OK;
    });
}

// Takes colons and spaces off the end in any mix, then spaces off the front. With the mnemonic
// mark gone, "  Server : " becomes "Server", and a text of only colons and spaces becomes empty.
std::string DisplayCaption(const std::string& text) {
    std::string label = res::StripMnemonic(text);
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) {
        label.pop_back();
    }
    std::size_t first = label.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : label.substr(first);
}

namespace {

// Controls that can claim the label to their left as their own. Buttons, check boxes and radio
// buttons are left out; they carry their own text.
bool IsValueControl(ULONG type) {
    return type == DTCT_EDIT || type == DTCT_COMBOBOX || type == DTCT_LBX || type == DTCT_DDLBX ||
           type == DTCT_MVLISTBOX || type == DTCT_MVDDLBX;
}

// One factor is widened before the multiplication, so that the product is not cut to the width of
// LONG.
long long Area(const DisplayControl& control) {
    return static_cast<long long>(control.cx) * control.cy;
}

// The nearest label left of control on its line within group; null when
// there is none.
const DisplayControl* LabelLeftOf(const DisplayPage& page, const DisplayControl& control,
                                  const DisplayControl* group) {
    const DisplayControl* best = nullptr;
    for (const DisplayControl& label : page.controls) {
        // Groups are compared by address, so group must be null or point into page.controls. Null
        // matches the labels that stand in no group.
        if (label.ulType != DTCT_LABEL || DisplayGroupFor(page, label) != group) {
            continue;
        }
        // The two must overlap vertically, and the label may run up to two units into the control.
        // A label at x 7 with a width of 45 ends at 52 and still counts for a control at x 50.
        bool sameLine = label.y < control.y + control.cy && control.y < label.y + label.cy &&
                        label.x + label.cx <= control.x + 2;
        // The label that starts furthest right wins; on a tie the first in page order stays.
        if (sameLine && (!best || label.x > best->x)) {
            best = &label;
        }
    }
    return best;
}

// Whether label stands left of a value control other than control on that
// control's line, and so is that control's.
bool NamesAnotherOnItsLine(const DisplayPage& page, const DisplayControl& label,
                           const DisplayControl& control) {
    // Controls are told apart by row id, so control may be a copy, but label must be an element of
    // page.controls because it is compared by address.
    for (const DisplayControl& other : page.controls) {
        if (other.ulRowId != control.ulRowId && IsValueControl(other.ulType) &&
            LabelLeftOf(page, other, DisplayGroupFor(page, other)) == &label) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Finds the innermost group box whose frame, edges included, holds the centre of control; null
// when none does. A control at x 10 with a width of 25 has a doubled centre of 45, which falls
// inside a box from 0 to 100, doubled to 0 to 200. The result points into page.controls.
const DisplayControl* DisplayGroupFor(const DisplayPage& page, const DisplayControl& control) {
    // The centre, doubled to stay in whole dialog units.
    const LONG centreX = 2 * control.x + control.cx, centreY = 2 * control.y + control.cy;
    const DisplayControl* inner = nullptr;
    for (const DisplayControl& box : page.controls) {
        if (box.ulType != DTCT_GROUPBOX) {
            continue;
        }
        // A group box can itself sit in a group. Of two equal boxes with row ids 3 and 5 that hold
        // each other's centre, 3 frames 5 and not the reverse. The same test keeps a box from
        // framing itself.
        bool holds = 2 * box.x <= centreX && centreX <= 2 * (box.x + box.cx) &&
                     2 * box.y <= centreY && centreY <= 2 * (box.y + box.cy);
        // Boxes nest by size, and equal boxes by table order, so that no
        // two boxes frame each other.
        if (!holds || (control.ulType == DTCT_GROUPBOX &&
                       (Area(box) < Area(control) ||
                        (Area(box) == Area(control) && box.ulRowId >= control.ulRowId)))) {
            continue;
        }
        // The smallest box is the innermost. Between equal boxes the higher row id wins, which
        // agrees with the nesting rule above.
        if (!inner || Area(box) < Area(*inner) ||
            (Area(box) == Area(*inner) && box.ulRowId > inner->ulRowId)) {
            inner = &box;
        }
    }
    return inner;
}

// Looks above the control only when no label stands to its left. The text comes back through
// DisplayCaption, and is empty when no label fits.
std::string DisplayLabelFor(const DisplayPage& page, const DisplayControl& control) {
    const DisplayControl* group = DisplayGroupFor(page, control);
    const DisplayControl* best = LabelLeftOf(page, control, group);
    if (!best) {
        LONG bestDistance = 0;
        for (const DisplayControl& label : page.controls) {
            if (label.ulType != DTCT_LABEL) {
                continue;
            }
            // The label must end no more than one unit below the control's top, start at most 24
            // units higher and overlap it sideways. A label at y 10 with a height of 8 ends at 18
            // and fits a control at y 20, at a distance of 10.
            bool above = label.y + label.cy <= control.y + 1 && control.y - label.y <= 24 &&
                         label.x < control.x + control.cx && control.x < label.x + label.cx;
            // The position tests stand first because the group and neighbour lookups walk the page
            // again. The last test keeps a control from borrowing a label that already names a
            // field in the row above.
            if (above && (!best || control.y - label.y < bestDistance) &&
                DisplayGroupFor(page, label) == group &&
                !NamesAnotherOnItsLine(page, label, control)) {
                best = &label, bestDistance = control.y - label.y;
            }
        }
    }
    return best ? DisplayCaption(best->strText) : std::string();
}

// Fetches the values once for later calls of Find. Failures are not reported: the constructor
// returns early, or leaves m_cValues unset when GetProps fails.
CSheetValues::CSheetValues(LPMAPIPROP lpProps, const std::vector<ULONG>& tags) {
    if (!lpProps || tags.empty()) {
        return;
    }
    const auto cTags = static_cast<ULONG>(tags.size());
    LPVOID block = nullptr;
    if (FAILED(MAPIAllocateBuffer(CbNewSPropTagArray(cTags), &block))) {
        return;
    }
    MAPIBlock<SPropTagArray> array(static_cast<LPSPropTagArray>(block));
    array->cValues = cTags;
    std::copy(tags.begin(), tags.end(), array->aulPropTag);
    LPSPropValue values = nullptr;
    ULONG count = 0;
    HRESULT hr = lpProps->GetProps(array.get(), 0, &count, &values);
    // The buffer gets its owner before the result is judged, so it is freed in either case.
    // MAPI_W_ERRORS_RETURNED also counts as success; a property that could not be read then has
    // PT_ERROR in its tag and does not match the typed tag that was asked for.
    m_values.reset(values);
    if (SUCCEEDED(hr)) {
        m_cValues = count;
    }
}

// The result points into m_values, so it must not be used after this object is gone.
const SPropValue* CSheetValues::Find(ULONG ulPropTag) const {
    return PpropFindProp(m_values.get(), m_cValues, ulPropTag);
}

// Counts UTF-8 characters, and counts bytes that form no full sequence one by one. C3 A9 gives 1,
// while E2 82, cut off before its third byte, gives 2.
std::size_t DisplayCharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // ASCII, stray continuation bytes and the lead bytes C0 and C1, which no valid sequence
        // uses, all fall below 0xC2 and count alone, as do bytes from 0xF5 up.
        const std::size_t length = lead < 0xC2   ? 1
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 1;
        std::size_t n = 1;
        while (n < length && i + n < text.size() &&
               (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) {
            ++n;
        }
        i += n == length ? length : 1;
    }
    return count;
}

// The sink keeps a bare pointer to this object, so the object must stay at its address while the
// subscription lasts. A failed Advise leaves the connection at 0, which tells the destructor that
// there is nothing to undo.
CDisplayTableWatch::CDisplayTableWatch(LPMAPITABLE lpTable) : m_lpTable(lpTable) {
    if (!m_lpTable || FAILED(HrAllocAdviseSink(OnTableChange, this, m_sink.put()))) {
        return;
    }
    if (FAILED(m_lpTable->Advise(fnevTableModified, m_sink.get(), &m_ulConnection))) {
        m_ulConnection = 0;
    }
}

CDisplayTableWatch::~CDisplayTableWatch() {
    if (m_ulConnection) {
        (void)m_lpTable->Unadvise(m_ulConnection);  // nothing to do if it fails
    }
}

// Swaps the set out under the lock, so a change is handed out once and later ones wait for the
// next call.
std::set<std::string> CDisplayTableWatch::TakeChanged() {
    std::set<std::string> changed;
    std::lock_guard<std::mutex> lock(m_mutex);
    changed.swap(m_changed);
    return changed;
}

// lpvContext is the object given to HrAllocAdviseSink in the constructor. Only modified rows that
// carry a control id are recorded; other table events are passed over.
LONG CDisplayTableWatch::OnTableChange(LPVOID lpvContext, ULONG cNotification,
                                       LPNOTIFICATION lpNotifications) {
    auto* watch = static_cast<CDisplayTableWatch*>(lpvContext);
    for (ULONG i = 0; i < cNotification; ++i) {
        const NOTIFICATION& notification = lpNotifications[i];
        if (notification.ulEventType != fnevTableModified ||
            notification.info.tab.ulTableEvent != TABLE_ROW_MODIFIED) {
            continue;
        }
        const SRow& row = notification.info.tab.row;
        LPSPropValue id = PpropFindProp(row.lpProps, row.cValues, PR_CONTROL_ID);
        if (!id || id->Value.bin.cb == 0) {
            continue;
        }
        // Locked for each insert, against a TakeChanged on another thread. Repeated changes of one
        // control fold into a single entry.
        std::lock_guard<std::mutex> lock(watch->m_mutex);
        watch->m_changed.insert(
            std::string(reinterpret_cast<const char*>(id->Value.bin.lpb), id->Value.bin.cb));
    }
    return 0;
}

}  // namespace mapi
