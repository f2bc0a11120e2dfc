// The MAPI half of the Qt renderer: reads the display table and the
// property object, runs controls, hears the table's notifications and
// writes the values back. The widgets live in qtsheet.cpp.
#include "uirenderer/qtrenderer.h"

#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "mapi/comptr.h"
#include "mapi/dtable.h"
#include "mapi/memory.h"
#include "mapi/objectbase.h"
#include "mapi/util.h"
#include "resources/resources.h"
#include "sheetdata.h"

namespace mapi {
namespace {

using uirenderer::SheetControl;
using uirenderer::SheetControlKind;
using uirenderer::SheetPage;

// The label that names a value control in messages.
std::string LabelFor(const DisplayPage& page, const DisplayControl& control) {
    std::string label = DisplayLabelFor(page, control);
    // Without a label the required-field message still has a subject: "This field needs a value."
    return label.empty() ? std::string("This field") : label;
}

// Turns a property value into display text: strings as they are, PT_LONG in decimal (42 gives
// "42"). A null string or another type, including the PT_ERROR that MAPI returns for a missing
// property, gives empty text, so callers need no check of their own.
std::string ValueText(const SPropValue& value) {
    switch (PROP_TYPE(value.ulPropTag)) {
        case PT_STRING8:
            return value.Value.lpszA ? value.Value.lpszA : "";
        case PT_LONG:
            return std::to_string(value.Value.l);
        default:
            return "";
    }
}

// A list box's table, read a window at a time.
class CTableRows : public uirenderer::IRowSource {
public:
    explicit CTableRows(ComPtr<IMAPITable> table) : m_table(std::move(table)) {}

    // A table that cannot give its row count is shown as an empty list, not as an error.
    int Count() override {
        ULONG count = 0;
        if (FAILED(m_table->GetRowCount(0, &count))) {
            return 0;
        }
        return static_cast<int>(count);
    }

    // Returns the texts of up to nCount rows starting at row nFirst, and fewer, or none, when the
    // table ends early or a call fails. Callers must go by the size of the result.
    std::vector<std::string> Read(int nFirst, int nCount) override {
        std::vector<std::string> texts;
        LPSRowSet rows = nullptr;
        // QueryRows reads from the table's cursor and moves it on, so each read first seeks from
        // the beginning. That lets windows be read in any order: rows 200 to 219, then 0 to 19.
        if (FAILED(m_table->SeekRow(BOOKMARK_BEGINNING, nFirst, nullptr)) ||
            FAILED(m_table->QueryRows(nCount, 0, &rows)) || !rows) {
            return texts;
        }
        texts.reserve(rows->cRows);
        for (ULONG r = 0; r < rows->cRows; ++r) {
            // Index 0 is PR_DISPLAY_NAME, because OpenRows makes it the table's only column before
            // it hands the table over. The text is copied here, since FreeProws below releases the
            // memory it lies in.
            texts.push_back(ValueText(rows->aRow[r].lpProps[0]));
        }
        FreeProws(rows);
        return texts;
    }

private:
    ComPtr<IMAPITable> m_table;
};

// One shown control and the display-table row it stands for.
struct Binding {
    // Points into the DisplayPage list given to MakePages, so that list must stay alive and
    // unchanged as long as the host is used.
    const DisplayControl* pControl;
    // The same index serves the DisplayPage and SheetPage lists, because MakePages makes a sheet
    // page even for a page with no control it can show.
    std::size_t nPage;
    // It can differ from the control's position in the display page, since unsupported controls
    // are skipped: with label, unsupported, edit, the edit has index 1, not 2.
    std::size_t nIndex;  // in the page's SheetControl list
};

// Links the display table's controls to the widgets' data for one run of a sheet. MakePages must
// come first and only once, as it appends to the bindings that RunButton, TakeChanges and Save
// walk through. The page list it returns must keep its order and size, because the bindings
// address controls by index. The property object and the watch are borrowed and must outlive the
// host.
class CSheetHost : public uirenderer::ISheetHost {
public:
    CSheetHost(ULONG_PTR ulUIParam, LPMAPIPROP lpProps, CDisplayTableWatch* pWatch)
        : m_ulUIParam(ulUIParam), m_lpProps(lpProps), m_pWatch(pWatch) {}

    // Makes the pages to show; values are read at once.
    std::vector<SheetPage> MakePages(const std::vector<DisplayPage>& pages, bool bDetails) {
        std::vector<SheetPage> shown;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const DisplayPage& page = pages[p];
            SheetPage sheetPage;
            sheetPage.strCaption = res::StripMnemonic(page.page.strText);
            sheetPage.cx = page.page.cx;
            sheetPage.cy = page.page.cy;
            for (const DisplayControl& control : page.controls) {
                SheetControl shownControl;
                // A control of another type gets no binding either, so it is never read, refreshed
                // or saved.
                if (!KindOf(control.ulType, &shownControl.kind)) {
                    continue;
                }
                // The row id makes the identifier, so row 7 becomes control 1007. RunButton uses
                // the same sum to find the row again.
                shownControl.nId = kRendererControlBase + static_cast<int>(control.ulRowId);
                shownControl.strText = control.strText;
                shownControl.x = control.x;
                shownControl.y = control.y;
                shownControl.cx = control.cx;
                shownControl.cy = control.cy;
                shownControl.bEditable = !bDetails && (control.ulCtlFlags & DT_EDITABLE);
                shownControl.bPassword = (control.ulCtlFlags & DT_PASSWORD_EDIT) != 0;
                shownControl.bRequired = (control.ulCtlFlags & DT_REQUIRED) != 0;
                shownControl.bMultiline = (control.ulCtlFlags & DT_MULTILINE) != 0;
                shownControl.nLimit = control.ulLimit;
                shownControl.strFilter = control.strFilter;
                if (shownControl.kind == SheetControlKind::Edit ||
                    shownControl.kind == SheetControlKind::ComboBox) {
                    shownControl.strLabel = LabelFor(page, control);
                }
                if (shownControl.kind == SheetControlKind::Button) {
                    // In a Details sheet the button is disabled without its control being opened
                    // at all.
                    shownControl.bEnabled = !bDetails && static_cast<bool>(OpenControl(control));
                }
                if (shownControl.kind == SheetControlKind::ListBox) {
                    shownControl.rows = OpenRows(control.ulTableTag);
                }
                if (shownControl.kind == SheetControlKind::ComboBox) {
                    shownControl.items = TableRows(control.ulTableTag);
                }
                // The binding is recorded before the control is added, because the list's present
                // size is the index the control is about to get.
                m_bindings.push_back({&control, p, sheetPage.controls.size()});
                sheetPage.controls.push_back(std::move(shownControl));
            }
            shown.push_back(std::move(sheetPage));
        }
        // Values are read after all pages are built, so that one request covers the whole sheet.
        ReadValues(shown, [](const Binding&) { return true; });
        return shown;
    }

    void RunButton(const SheetControl& button) override {
        for (const Binding& binding : m_bindings) {
            if (kRendererControlBase + static_cast<int>(binding.pControl->ulRowId) != button.nId) {
                continue;
            }
            // The control is opened again at each click, not kept from MakePages. OpenControl also
            // checks its state again, so a control that has since been disabled is not activated.
            ComPtr<IMAPIControl> control = OpenControl(*binding.pControl);
            if (control) {
                control->Activate(0, m_ulUIParam);
            }
            return;
        }
    }

    // Brings the controls named by table notifications up to date in pages and returns their
    // identifiers, so that the caller can tell which ones changed. The result is empty when
    // nothing was reported.
    std::vector<int> TakeChanges(std::vector<SheetPage>& pages) override {
        std::set<std::string> notifs = m_pWatch->TakeChanged();
        std::vector<int> changed;
        if (notifs.empty()) {
            return changed;
        }
        auto isChanged = [&](const Binding& binding) {
            const std::string& notif = binding.pControl->strNotif;
            // Many controls may have no notification name; an empty one must not match anything.
            return !notif.empty() && notifs.count(notif) != 0;
        };
        ReadValues(pages, isChanged);
        for (const Binding& binding : m_bindings) {
            if (!isChanged(binding)) {
                continue;
            }
            SheetControl& control = pages[binding.nPage].controls[binding.nIndex];
            if (control.kind == SheetControlKind::ListBox) {
                // A new source is opened, so the list box does not go on with the old table's
                // view.
                control.rows = OpenRows(binding.pControl->ulTableTag);
            }
            if (control.kind == SheetControlKind::ComboBox) {
                control.items = TableRows(binding.pControl->ulTableTag);
            }
            // The value just read has replaced what the user typed, so it no longer counts as an
            // edit. Save skips the control unless the user changes it again.
            control.bEdited = false;
            changed.push_back(control.nId);
        }
        return changed;
    }

    // Sets the edited values in the property object.
    HRESULT Save(const std::vector<SheetPage>& pages) {
        // Collects the edited controls that have a property and sets them with a single SetProps.
        // It does not call SaveChanges on the object.
        std::vector<SPropValue> values;
        for (const Binding& binding : m_bindings) {
            const SheetControl& control = pages[binding.nPage].controls[binding.nIndex];
            ULONG tag = binding.pControl->ulPropTag;
            if (!control.bEdited || tag == PR_NULL) {
                continue;
            }
            SPropValue value{};
            value.ulPropTag = tag;
            if (PROP_TYPE(tag) == PT_STRING8) {
                // SPropValue has no const string member, hence the cast. The pointer leads into
                // the string held by pages, so pages must not change before SetProps returns.
                value.Value.lpszA = const_cast<char*>(control.strValue.c_str());
            } else if (PROP_TYPE(tag) == PT_LONG) {
                // Reads the leading number of the text: "42" gives 42, and empty text gives 0.
                value.Value.l = std::atol(control.strValue.c_str());
            } else if (PROP_TYPE(tag) == PT_BOOLEAN) {
                value.Value.b = control.bChecked ? 1 : 0;
            } else {
                continue;
            }
            values.push_back(value);
        }
        if (values.empty()) {
            // When nothing was edited the property object is not touched.
            return S_OK;
        }
        LPSPropProblemArray problems = nullptr;
        HRESULT hr =
            m_lpProps->SetProps(static_cast<ULONG>(values.size()), values.data(), &problems);
        if (problems) {
            MAPIFreeBuffer(problems);
        }
        // Success codes other than S_OK are reported as plain S_OK.
        return FAILED(hr) ? hr : S_OK;
    }

private:
    // Maps a display-table control type to the widget kind. On false *pKind is left as it was, and
    // the caller must skip the control.
    static bool KindOf(ULONG ulType, SheetControlKind* pKind) {
        switch (ulType) {
            case DTCT_LABEL:
                *pKind = SheetControlKind::Label;
                return true;
            case DTCT_EDIT:
                *pKind = SheetControlKind::Edit;
                return true;
            case DTCT_GROUPBOX:
                *pKind = SheetControlKind::GroupBox;
                return true;
            case DTCT_BUTTON:
                *pKind = SheetControlKind::Button;
                return true;
            case DTCT_LBX:
                *pKind = SheetControlKind::ListBox;
                return true;
            case DTCT_CHECKBOX:
                *pKind = SheetControlKind::CheckBox;
                return true;
            case DTCT_COMBOBOX:
                *pKind = SheetControlKind::ComboBox;
                return true;
            default:
                return false;
        }
    }

    // The button's control when it is there and enabled, else null.
    ComPtr<IMAPIControl> OpenControl(const DisplayControl& button) {
        ComPtr<IUnknown> unknown;
        if (FAILED(m_lpProps->OpenProperty(button.ulControlTag, &IID_IMAPIControl, 0, 0,
                                           unknown.put())) ||
            !unknown) {
            return {};
        }
        ComPtr<IMAPIControl> control;
        // The cast relies on OpenProperty having been asked for IID_IMAPIControl. The reference
        // moves from one pointer to the other, so there is no extra AddRef or Release.
        control.reset(static_cast<IMAPIControl*>(unknown.release()));
        // Starts as disabled, so that only a state the control itself reports as enabled lets it
        // through.
        ULONG state = MAPI_DISABLED;
        if (FAILED(control->GetState(0, &state)) || state != MAPI_ENABLED) {
            return {};
        }
        return control;
    }

    // The table behind the tag, null when there is none.
    ComPtr<IMAPITable> OpenTable(ULONG ulTableTag) {
        ComPtr<IUnknown> unknown;
        // PR_NULL stands for "no table" and is tested first, so the property object is never asked
        // for it.
        if (ulTableTag == PR_NULL ||
            FAILED(m_lpProps->OpenProperty(ulTableTag, &IID_IMAPITable, 0, 0, unknown.put())) ||
            !unknown) {
            return {};
        }
        ComPtr<IMAPITable> table;
        table.reset(static_cast<IMAPITable*>(unknown.release()));
        return table;
    }

    // A list box reads only the rows it shows, so a long table opens at
    // once; null when the table cannot be opened or take the column.
    std::shared_ptr<uirenderer::IRowSource> OpenRows(ULONG ulTableTag) {
        ComPtr<IMAPITable> table = OpenTable(ulTableTag);
        SizedSPropTagArray<1> columns = {1, {PR_DISPLAY_NAME}};
        // This column choice is what lets CTableRows take index 0 as the display name.
        if (!table || FAILED(table->SetColumns(columns.get(), 0))) {
            return {};
        }
        return std::make_shared<CTableRows>(std::move(table));
    }

    // Reads all display names at once for a combo box, unlike OpenRows. A missing table or a
    // failed query gives an empty list, and the combo box then offers no rows.
    std::vector<std::string> TableRows(ULONG ulTableTag) {
        std::vector<std::string> rows;
        ComPtr<IMAPITable> table = OpenTable(ulTableTag);
        if (!table) {
            return rows;
        }
        SizedSPropTagArray<1> columns = {1, {PR_DISPLAY_NAME}};
        LPSRowSet found = nullptr;
        if (FAILED(HrQueryAllRows(table.get(), columns.get(), nullptr, nullptr, 0, &found))) {
            return rows;
        }
        for (ULONG r = 0; r < found->cRows; ++r) {
            rows.push_back(ValueText(found->aRow[r].lpProps[0]));
        }
        FreeProws(found);
        return rows;
    }

    // True for edits, check boxes and combo boxes that have a property. A list box is left out
    // because its content comes from its table, not from a property value.
    static bool HoldsValue(const DisplayControl& control, const SheetControl& shown) {
        return control.ulPropTag != PR_NULL && shown.kind != SheetControlKind::Label &&
               shown.kind != SheetControlKind::GroupBox && shown.kind != SheetControlKind::Button &&
               shown.kind != SheetControlKind::ListBox;
    }

    // Reads the values of the chosen controls with one GetProps.
    template <class Chosen>
    void ReadValues(std::vector<SheetPage>& pages, Chosen chosen) {
        // The first pass gathers the tags and the second hands out the values. Both must choose
        // controls by the same test, or a control would look for a value that was not requested.
        std::vector<ULONG> tags;
        for (const Binding& binding : m_bindings) {
            if (chosen(binding) &&
                HoldsValue(*binding.pControl, pages[binding.nPage].controls[binding.nIndex])) {
                tags.push_back(binding.pControl->ulPropTag);
            }
        }
        CSheetValues values(m_lpProps, tags);
        for (const Binding& binding : m_bindings) {
            SheetControl& shown = pages[binding.nPage].controls[binding.nIndex];
            if (!chosen(binding) || !HoldsValue(*binding.pControl, shown)) {
                continue;
            }
            // Cleared first, so a property that is no longer found shows as empty or unchecked
            // instead of keeping its old value.
            shown.strValue.clear();
            shown.bChecked = false;
            if (const SPropValue* value = values.Find(binding.pControl->ulPropTag)) {
                if (PROP_TYPE(value->ulPropTag) == PT_BOOLEAN) {
                    shown.bChecked = value->Value.b != 0;
                } else {
                    shown.strValue = ValueText(*value);
                }
            }
        }
    }

    ULONG_PTR m_ulUIParam;
    LPMAPIPROP m_lpProps;
    CDisplayTableWatch* m_pWatch;
    std::vector<Binding> m_bindings;
};

}  // namespace

// Reads the display table into pages, lets the host turn them into sheet data, runs the sheet on
// that data, and writes edits back only when a Configure sheet was confirmed.
HRESULT CQtRenderer::ShowSheet(ULONG_PTR ulUIParam, SheetMode mode, const std::string& strTitle,
                               LPMAPITABLE lpDisplayTable, LPMAPIPROP lpProps, ULONG ulTopPage) {
    return Guarded([&]() -> HRESULT {
        if (!lpDisplayTable || !lpProps) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (!uirenderer::OnGuiThread()) {
            return MAPI_E_CALL_FAILED;
        }
        std::vector<DisplayPage> pages;
        if (HRESULT hr = HrReadDisplayTable(lpDisplayTable, &pages); FAILED(hr)) {
            return hr;
        }
        if (pages.empty()) {
            return MAPI_E_INVALID_PARAMETER;
        }

        // Created before MakePages reads the values, so a change reported from then on is there
        // for TakeChanges. It is declared before the host, which keeps a pointer to it, and so is
        // destroyed after it.
        CDisplayTableWatch watch(lpDisplayTable);

        const bool details = mode == SheetMode::Details;
        CSheetHost host(ulUIParam, lpProps, &watch);
        std::vector<SheetPage> shown = host.MakePages(pages, details);
        // A start page out of range falls back to the first: with 3 pages, 2 opens the last one
        // and 5 opens page 0.
        int top = ulTopPage < shown.size() ? static_cast<int>(ulTopPage) : 0;
        bool confirmed = uirenderer::RunSheet(strTitle, details, shown, top, host);
        // A Details sheet has nothing to confirm or save, so it succeeds however it was closed.
        if (details) {
            return S_OK;
        }
        if (!confirmed) {
            return MAPI_E_USER_CANCEL;
        }
        return host.Save(shown);
    });
}

// *pPath is written only on success; after a cancel or an error the caller's string is unchanged.
HRESULT CQtRenderer::ChooseFile(const FileChooserRequest& request, std::string* pPath) {
    return Guarded([&]() -> HRESULT {
        if (!pPath) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (!uirenderer::OnGuiThread()) {
            return MAPI_E_CALL_FAILED;
        }
        uirenderer::FileChoice choice;
        choice.strTitle = request.strTitle;
        for (const FileFilter& filter : request.filters) {
            choice.filters.emplace_back(filter.strDescription, filter.strPattern);
        }
        choice.strInitialPath = request.strInitialPath;
        choice.strDefaultExtension = request.strDefaultExtension;
        choice.bFileMustExist = (request.ulFlags & OFN_FILEMUSTEXIST) != 0;
        choice.bPathMustExist = (request.ulFlags & OFN_PATHMUSTEXIST) != 0;
        std::string path;
        if (!uirenderer::RunFileChooser(choice, &path)) {
            return MAPI_E_USER_CANCEL;
        }
        *pPath = path;
        return S_OK;
    });
}

// The result is a button identifier, not an HRESULT, so exceptions are caught here instead of
// through Guarded, and IDCANCEL stands for failure.
int CQtRenderer::ShowMessage(ULONG_PTR, const std::string& strTitle, const std::string& strText,
                             ULONG ulStyle) {
    try {
        if (!uirenderer::OnGuiThread()) {
            return IDCANCEL;
        }
        return uirenderer::RunMessageBox(strTitle, strText, ulStyle);
    } catch (...) {
        return IDCANCEL;
    }
}

void RegisterQtRenderer() {
    // The static object is built on the first call and lives until the program exits, so the
    // pointer given to SetRenderer stays valid. Later calls pass the same pointer.
    static CQtRenderer renderer;
    SetRenderer(&renderer);
}

}  // namespace mapi
