// The Browse button of the configuration page: a file chooser whose answer
// becomes the Config File value, shown on the sheet at once.
#include "ConfigProps.h"
#include "Conventions.h"
#include "mapi/renderer.h"
#include "mapi/util.h"
#include "mapi/validate.h"

namespace mtadbk {
namespace {

// Keeps a counted pointer to the configuration object, so that object stays alive while the sheet
// has the button. A click reaches Activate, Browse stores the chosen path, and ShowNewPath then
// makes the sheet read its controls again. The destructor is private, so an instance ends through
// Release.
class CBrowseControl : public mapi::CObjectBase<IMAPIControl> {
public:
    CBrowseControl(CConfigProps* pConfig, HINSTANCE hInstance)
        : m_config(mapi::ComPtr<CConfigProps>::AddRefOf(pConfig)), m_hInstance(hInstance) {}

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPIControl});
    }
    // A valid call gets S_OK with a null error structure, which in MAPI means that there is no
    // further information.
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        if (HRESULT hr = Validate_GetLastError(hResult, ulFlags, lppMAPIError); FAILED(hr)) {
            return hr;
        }
        *lppMAPIError = nullptr;
        return S_OK;
    }
    HRESULT GetState(ULONG, ULONG* lpulState) override {
        if (!lpulState) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lpulState = MAPI_ENABLED;
        return S_OK;
    }
    HRESULT Activate(ULONG, ULONG_PTR ulUIParam) override {
        return mapi::Guarded([&] { return Browse(ulUIParam); });
    }

private:
    ~CBrowseControl() override = default;

    // The chooser starts from the current PR_CONFIG_FILE if that is a non-null string. A chooser
    // failure of whatever kind counts as a cancel and leaves the configuration as it was.
    HRESULT Browse(ULONG_PTR ulUIParam) {
        mapi::FileChooserRequest request;
        request.ulUIParam = ulUIParam;
        request.strTitle = kProviderName;
        request.filters = {{"Marrowby Tessaline Profiles (*.mtp)", "*.mtp"},
                           {"All Files  (*.*)", "*.*"}};
        request.strDefaultExtension = "mtp";
        request.ulFlags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
        LPSPropValue lpCurrent = nullptr;
        if (SUCCEEDED(HrGetOneProp(m_config->Data(), PR_CONFIG_FILE, &lpCurrent)) &&
            lpCurrent->ulPropTag == PR_CONFIG_FILE && lpCurrent->Value.lpszA) {
            request.strInitialPath = lpCurrent->Value.lpszA;
        }
        FreeBuffer(lpCurrent);
        std::string path;
        if (FAILED(HrChooseFile(&request, &path))) {
            return S_OK;  // cancelled: nothing changes
        }
        // The path goes to two places: the plain values and PR_CONFIG_FILE in the property object,
        // where the next Browse looks for its starting path. The property value only points into
        // path, so path must live until the call is done.
        m_config->Values().strConfigFile = path;
        SPropValue value{};
        value.ulPropTag = PR_CONFIG_FILE;
        value.Value.lpszA = path.data();
        if (HRESULT hr = HrSetOneProp(m_config->Data(), &value); FAILED(hr)) {
            return hr;
        }
        return ShowNewPath();
    }

    // Tells the sheet to read again every control that has an identifier.
    HRESULT ShowNewPath() {
        // Without table data there is no sheet to tell; the new path is kept all the same.
        IMAPITableData* lpData = m_config->TableData();
        if (!lpData) {
            return S_OK;
        }
        for (ULONG ulRow = 0;; ++ulRow) {
            LPSRow lpRow = nullptr;
            if (HRESULT hr = lpData->HrEnumRow(ulRow, &lpRow); FAILED(hr)) {
                return hr;
            }
            if (!lpRow) {
                return S_OK;
            }
            // Rows without an identifier, or with an empty one, are passed over. id points into
            // the row's own properties, so the notification has to come before they are freed.
            LPSPropValue id = PpropFindProp(lpRow->lpProps, lpRow->cValues, PR_CONTROL_ID);
            HRESULT hr = S_OK;
            if (id && id->Value.bin.cb > 0) {
                hr = lpData->HrNotify(0, 1, id);
            }
            FreeBuffer(lpRow->lpProps);
            FreeBuffer(lpRow);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }

    mapi::ComPtr<CConfigProps> m_config;
    HINSTANCE m_hInstance;
};

}  // namespace

// The reference added here belongs to the caller, who gives it back with Release. When memory runs
// out, *lppUnk is left untouched.
HRESULT CreateBrowseControl(CConfigProps* pConfig, HINSTANCE hInstance, LPUNKNOWN* lppUnk) {
    auto* control = new (std::nothrow) CBrowseControl(pConfig, hInstance);
    if (!control) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    control->AddRef();
    *lppUnk = control;
    return S_OK;
}

}  // namespace mtadbk
