// The test provider's ServiceEntry: its configuration sheet with a Browse
// button, and the configuration without user interface.
#include <cstdio>
#include <cstring>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/objectbase.h"
#include "mapi/prop.h"
#include "mapi/renderer.h"
#include "mapi/util.h"
#include "testprovider.h"

namespace testprovider {
namespace {

using mapi::CObjectBase;
using mapi::ComPtr;

// The order is relied on below: ShowSheet uses the index into this list to restore tags and treats
// entry 0 as the name to show for the service.
constexpr SizedSPropTagArray<3> kConfigTags = {
    3, {PROP_TAG(PT_STRING8, 0x3001), PR_CONFIG_FILE, PR_DB_PASSWORD}};

// The property object the sheet edits: the in-memory object, plus the
// Browse button's control behind PR_BROWSE_CONTROL.
class CConfigProps : public CObjectBase<IMAPIProp> {
public:
    CConfigProps(LPPROPDATA lpData, LPTABLEDATA lpTableData)
        : m_lpData(lpData), m_lpTableData(lpTableData) {}
    // Answered here and not forwarded: a pointer to the inner data object would bypass this
    // class's OpenProperty, and with it the Browse button.
    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPIProp});
    }
    // The forwarded calls run in the data object, so that is also where the details of their
    // errors are asked for.
    HRESULT GetLastError(HRESULT h, ULONG f, LPMAPIERROR* e) override {
        return m_lpData->GetLastError(h, f, e);
    }
    HRESULT SaveChanges(ULONG f) override { return m_lpData->SaveChanges(f); }
    HRESULT GetProps(LPSPropTagArray t, ULONG f, ULONG* c, LPSPropValue* v) override {
        return m_lpData->GetProps(t, f, c, v);
    }
    HRESULT GetPropList(ULONG f, LPSPropTagArray* t) override {
        return m_lpData->GetPropList(f, t);
    }
    HRESULT OpenProperty(ULONG ulPropTag, LPCIID, ULONG, ULONG, LPUNKNOWN* lppUnk) override;
    HRESULT SetProps(ULONG c, LPSPropValue v, LPSPropProblemArray* p) override {
        return m_lpData->SetProps(c, v, p);
    }
    HRESULT DeleteProps(LPSPropTagArray t, LPSPropProblemArray* p) override {
        return m_lpData->DeleteProps(t, p);
    }
    HRESULT CopyTo(ULONG a, LPCIID b, LPSPropTagArray c, ULONG_PTR d, LPMAPIPROGRESS e, LPCIID f,
                   LPVOID g, ULONG h, LPSPropProblemArray* i) override {
        return m_lpData->CopyTo(a, b, c, d, e, f, g, h, i);
    }
    HRESULT CopyProps(LPSPropTagArray a, ULONG_PTR b, LPMAPIPROGRESS c, LPCIID d, LPVOID e, ULONG f,
                      LPSPropProblemArray* g) override {
        return m_lpData->CopyProps(a, b, c, d, e, f, g);
    }
    HRESULT GetNamesFromIDs(LPSPropTagArray* a, LPGUID b, ULONG c, ULONG* d,
                            LPMAPINAMEID** e) override {
        return m_lpData->GetNamesFromIDs(a, b, c, d, e);
    }
    HRESULT GetIDsFromNames(ULONG a, LPMAPINAMEID* b, ULONG c, LPSPropTagArray* d) override {
        return m_lpData->GetIDsFromNames(a, b, c, d);
    }

    LPTABLEDATA TableData() const { return m_lpTableData; }

private:
    // Private, so outside code can neither delete the object nor make it a local variable; it has
    // to live on the heap under its reference count.
    ~CConfigProps() override = default;
    LPPROPDATA m_lpData;        // not counted: ServiceEntry holds both
    LPTABLEDATA m_lpTableData;  // for the duration of the sheet
};

class CBrowseControl : public CObjectBase<IMAPIControl> {
public:
    // The counted reference keeps the configuration object alive for as long as the control
    // exists, even if the sheet lets go of it first. The destructor gives it back.
    explicit CBrowseControl(CConfigProps* pConfig) : m_pConfig(pConfig) { m_pConfig->AddRef(); }
    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPIControl});
    }
    // There is never extended error information, so the pointer is set to null and the call
    // succeeds.
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* e) override {
        if (e) {
            *e = nullptr;
        }
        return S_OK;
    }
    HRESULT GetState(ULONG, ULONG* lpulState) override {
        if (!lpulState) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lpulState = MAPI_ENABLED;
        return S_OK;
    }
    // Runs when the button is pressed. It opens the file chooser at the current path, stores the
    // choice in the property object, then notifies the display table row by row so that the sheet
    // reads the new value. The table comes through the configuration object's uncounted pointer,
    // so this may run only while the sheet is up.
    HRESULT Activate(ULONG, ULONG_PTR ulUIParam) override {
        mapi::FileChooserRequest request;
        request.ulUIParam = ulUIParam;
        request.strTitle = "Test Address Book";
        request.filters = {{"Test Profiles (*.mtp)", "*.mtp"}, {"All Files  (*.*)", "*.*"}};
        request.strDefaultExtension = "mtp";
        request.ulFlags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
        LPSPropValue current = nullptr;
        // A missing path is no error: the chooser then starts without an initial path.
        if (SUCCEEDED(HrGetOneProp(m_pConfig, PR_CONFIG_FILE, &current)) && current) {
            request.strInitialPath = current->Value.lpszA;
        }
        if (current) {
            MAPIFreeBuffer(current);
        }
        std::string path;
        // A chooser that yields no path, for whatever reason, counts as success: the property
        // stays as it was and no row is notified.
        if (FAILED(HrChooseFile(&request, &path))) {
            return S_OK;
        }
        SPropValue value{};
        value.ulPropTag = PR_CONFIG_FILE;
        // The property value borrows the buffer of path, so path has to stay alive and unchanged
        // until HrSetOneProp returns.
        value.Value.lpszA = path.data();
        if (HRESULT hr = HrSetOneProp(m_pConfig, &value); FAILED(hr)) {
            return hr;
        }
        Log("browse chose " + path);
        LPTABLEDATA data = m_pConfig->TableData();
        // The loop has no row count to go by. It ends at the first index for which HrEnumRow
        // succeeds but gives no row.
        for (ULONG row = 0;; ++row) {
            LPSRow found = nullptr;
            HRESULT hr = data->HrEnumRow(row, &found);
            if (FAILED(hr)) {
                return hr;
            }
            if (!found) {
                break;
            }
            // Rows without a control identifier, or with an empty one, cannot be addressed by a
            // notification and are passed over.
            LPSPropValue id = PpropFindProp(found->lpProps, found->cValues, PR_CONTROL_ID);
            if (id && id->Value.bin.cb > 0) {
                data->HrNotify(0, 1, id);
            }
            // The row and its property array are separate allocations. The array goes first
            // because its pointer is in the row, and only after HrNotify because id points into
            // the array.
            MAPIFreeBuffer(found->lpProps);
            MAPIFreeBuffer(found);
        }
        return S_OK;
    }

private:
    ~CBrowseControl() override { m_pConfig->Release(); }
    CConfigProps* m_pConfig;
};

// Each request for PR_BROWSE_CONTROL creates a new control, and the caller owns the one reference
// added here. The requested interface and the flags are not looked at. The output is nulled before
// the tag is checked, so an unsupported tag leaves no stale pointer behind.
HRESULT CConfigProps::OpenProperty(ULONG ulPropTag, LPCIID, ULONG, ULONG, LPUNKNOWN* lppUnk) {
    if (!lppUnk) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppUnk = nullptr;
    if (ulPropTag != PR_BROWSE_CONTROL) {
        return MAPI_E_NO_SUPPORT;
    }
    auto* control = new CBrowseControl(this);
    control->AddRef();
    *lppUnk = control;
    return S_OK;
}

// Eight digits, padded with zeros: 26 gives "0x0000001A". With the terminating zero that is 11
// characters, which fit into the 16 of the buffer.
std::string Hex(ULONG value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Finds the provider through the admin object's table: reads the UID from its single row and opens
// the profile section of that UID for writing.
HRESULT OpenProviderSection(LPPROVIDERADMIN lpAdmin, LPPROFSECT* lppSection) {
    ComPtr<IMAPITable> table;
    if (HRESULT hr = lpAdmin->GetProviderTable(0, table.put()); FAILED(hr)) {
        return hr;
    }
    SizedSPropTagArray<1> columns = {1, {PR_PROVIDER_UID}};
    LPSRowSet rows = nullptr;
    if (HRESULT hr = HrQueryAllRows(table.get(), columns.get(), nullptr, nullptr, 1, &rows);
        FAILED(hr)) {
        return hr;
    }
    // Starts as a failure, so that a table without a row, or a row without the UID, still passes
    // through FreeProws and reports an error. The tag is compared because a column with no value
    // comes back with a PT_ERROR tag in its place.
    HRESULT hr = MAPI_E_CALL_FAILED;
    if (rows->cRows == 1 && rows->aRow[0].lpProps[0].ulPropTag == PR_PROVIDER_UID) {
        MAPIUID uid{};
        std::memcpy(uid.ab, rows->aRow[0].lpProps[0].Value.bin.lpb, 16);
        hr = lpAdmin->OpenProfileSection(&uid, nullptr, MAPI_MODIFY, lppSection);
    }
    FreeProws(rows);
    return hr;
}

// Best effort: a failure here is not reported, because the settings have already been handed to
// the provider's section by then. The null UID selects a section other than the provider's own.
void NameService(LPPROVIDERADMIN lpAdmin, LPSPropValue lpName) {
    ComPtr<IProfSect> service;
    if (FAILED(lpAdmin->OpenProfileSection(nullptr, nullptr, MAPI_MODIFY, service.put()))) {
        return;
    }
    service->SetProps(1, lpName, nullptr);
    service->SaveChanges(0);
}

// Copies the settings from the profile section into an in-memory property object, lets the sheet
// edit that object, and writes the result back only when the sheet succeeds. A cancelled sheet
// therefore leaves the section untouched.
HRESULT ShowSheet(LPMAPISUP lpSupport, ULONG_PTR ulUIParam, LPPROFSECT lpSection,
                  LPPROVIDERADMIN lpAdmin) {
    ComPtr<IMAPIPropData> data;
    if (HRESULT hr = CreateIProp(&IID_IMAPIPropData, MAPIAllocateBuffer, MAPIAllocateMore,
                                 MAPIFreeBuffer, nullptr, data.put());
        FAILED(hr)) {
        return hr;
    }
    ULONG count = 0;
    LPSPropValue values = nullptr;
    // Properties that do not exist yet do not fail the call. They come back in the order of the
    // tags with type PT_ERROR, and the loop below fills them in.
    if (HRESULT hr = lpSection->GetProps(kConfigTags.get(), 0, &count, &values); FAILED(hr)) {
        return hr;
    }
    static char empty[] = "";
    static char defaultName[] = "Test Address Book";
    for (ULONG i = 0; i < count; ++i) {
        if (PROP_TYPE(values[i].ulPropTag) != PT_ERROR) {
            continue;
        }
        // The tag has to be restored along with the value, since its type still says PT_ERROR. If
        // only the second property is missing, values[1] gets the tag kConfigTags[1] and the empty
        // text, while values[0] and values[2] stay as read.
        values[i].ulPropTag = kConfigTags.aulPropTag[i];
        values[i].Value.lpszA = i == 0 ? defaultName : empty;
    }
    data->SetProps(count, values, nullptr);
    MAPIFreeBuffer(values);

    LPMAPITABLE table = nullptr;
    LPTABLEDATA tableData = nullptr;
    if (HRESULT hr =
            BuildDisplayTable(MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                              &Resources(), 1, ConfigPage(true), 0, &table, &tableData);
        FAILED(hr)) {
        return hr;
    }
    ComPtr<IMAPITable> tableHolder(table);
    ComPtr<IMAPITableData> dataHolder(tableData);
    auto* config = new CConfigProps(data.get(), tableData);
    // Declared after the holders of the property data and the table data, so it is destroyed
    // before them. CConfigProps does not count its references to either.
    ComPtr<IMAPIProp> configHolder(config);
    config->AddRef();
    char title[] = "Test Address Book";
    HRESULT hr = lpSupport->DoConfigPropsheet(ulUIParam, 0, title, table, config, 0);
    // Logged before the check, so that failed and cancelled sheets leave a trace too.
    Log("sheet result=" + Hex(static_cast<ULONG>(hr)));
    if (FAILED(hr)) {
        return hr;
    }
    if (hr = config->GetProps(kConfigTags.get(), 0, &count, &values); FAILED(hr)) {
        return hr;
    }
    hr = lpSection->SetProps(count, values, nullptr);
    // Entry 0 is the name. It is passed on only if it was really read as a string and the section
    // has accepted the values.
    if (SUCCEEDED(hr) && PROP_TYPE(values[0].ulPropTag) == PT_STRING8) {
        NameService(lpAdmin, &values[0]);
    }
    MAPIFreeBuffer(values);
    // Success codes that carry a warning, such as one for single properties, are reduced to S_OK.
    return FAILED(hr) ? hr : S_OK;
}

}  // namespace
}  // namespace testprovider

// Handles the service events. Install, delete and uninstall need no work; create and configure end
// in the provider's section, filled either from the sheet or from the values passed in.
MAPI_EXPORT HRESULT ServiceEntry(HINSTANCE hInstance, LPMALLOC lpMalloc, LPMAPISUP lpSupport,
                                 ULONG_PTR ulUIParam, ULONG ulFlags, ULONG ulContext, ULONG cValues,
                                 LPSPropValue lpProps, LPPROVIDERADMIN lpAdmin,
                                 LPMAPIERROR* lppMapiError) {
    using namespace testprovider;
    if (lppMapiError) {
        *lppMapiError = nullptr;
    }
    // Logged before any argument is checked, so rejected calls appear as well. Only the number of
    // values is written, not their contents, which may include the password.
    Log("service context=" + std::to_string(ulContext) + " flags=" + Hex(ulFlags) + " values=" +
        std::to_string(cValues) + " resources=" + (hInstance == &Resources() ? "own" : "other") +
        " admin=" + (lpAdmin ? "yes" : "no") + " malloc=" + (lpMalloc ? "yes" : "no"));
    if (!lpSupport) {
        return MAPI_E_INVALID_PARAMETER;
    }
    LPALLOCATEBUFFER allocate = nullptr;
    LPALLOCATEMORE more = nullptr;
    LPFREEBUFFER release = nullptr;
    if (HRESULT hr = lpSupport->GetMemAllocRoutines(&allocate, &more, &release); FAILED(hr)) {
        return hr;
    }
    bool ui = (ulFlags & (SERVICE_UI_ALWAYS | SERVICE_UI_ALLOWED)) != 0;
    switch (ulContext) {
        case MSG_SERVICE_INSTALL:
        case MSG_SERVICE_DELETE:
        case MSG_SERVICE_UNINSTALL:
            return S_OK;
        case MSG_SERVICE_CREATE:
            // Creating without user interface succeeds before lpAdmin or the values are looked at;
            // values are taken in by MSG_SERVICE_CONFIGURE.
            if (!ui) {
                return S_OK;
            }
            break;
        case MSG_SERVICE_CONFIGURE:
            break;
        default:
            return MAPI_E_NO_SUPPORT;
    }
    // Checked only here, because the events answered above succeed without an admin object.
    if (!lpAdmin) {
        return MAPI_E_INVALID_PARAMETER;
    }
    ComPtr<IProfSect> section;
    if (HRESULT hr = OpenProviderSection(lpAdmin, section.put()); FAILED(hr)) {
        return hr;
    }
    if (!ui) {
        // Scripts configure with values and no interface: store them.
        if (cValues == 0) {
            return S_OK;
        }
        if (!lpProps) {
            return MAPI_E_INVALID_PARAMETER;
        }
        return section->SetProps(cValues, lpProps, nullptr);
    }
    return ShowSheet(lpSupport, ulUIParam, section.get(), lpAdmin);
}
