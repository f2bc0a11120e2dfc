// CConfigProps: the property object that ServiceEntry's configuration sheet
// reads and writes. It lives for one ServiceEntry call and forwards every
// property method to MAPI's in-memory property object, except OpenProperty,
// which hands out the Browse button's control (PR_BROWSE_CONTROL). Used on
// the one thread that runs the sheet.
#pragma once

#include "Config.h"
#include "Pages.h"
#include "mapi/comptr.h"
#include "mapi/objectbase.h"

namespace mtadbk {

class CConfigProps : public mapi::CObjectBase<IMAPIProp> {
public:
    CConfigProps(HINSTANCE hInstance, ULONG_PTR ulUIParam, LPMAPISUP lpSupport,
                 LPPROVIDERADMIN lpAdmin);

    // Opens the provider's section (the first row of the service's provider
    // table), reads its values and makes the property object.
    // MAPI_E_CALL_FAILED when the service has no provider row.
    HRESULT Open();

    // Shows the sheet over the current values. S_OK once the user confirmed
    // (the values are then the sheet's), MAPI_E_USER_CANCEL, or MAPI's error.
    HRESULT ShowSheet();
    // Stores the values in the provider's section and names the service
    // after them; the UID is completed as the logon completes it.
    HRESULT Save(const MAPIUID* lpCandidateUid);
    // The configuration check with messages, owned by the sheet's parent.
    HRESULT Check() const { return ValidateConfig(m_config, true, m_ulUIParam, nullptr); }

    ABConfig& Values() { return m_config; }
    IMAPITableData* TableData() const { return m_tableData.get(); }
    IMAPIPropData* Data() const { return m_data.get(); }

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override;
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override;
    HRESULT SaveChanges(ULONG ulFlags) override;
    HRESULT GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                     LPSPropValue* lppPropArray) override;
    HRESULT GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) override;
    HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions, ULONG ulFlags,
                         LPUNKNOWN* lppUnk) override;
    HRESULT SetProps(ULONG cValues, LPSPropValue lpPropArray,
                     LPSPropProblemArray* lppProblems) override;
    HRESULT DeleteProps(LPSPropTagArray lpPropTagArray, LPSPropProblemArray* lppProblems) override;
    HRESULT CopyTo(ULONG ciidExclude, LPCIID rgiidExclude, LPSPropTagArray lpExcludeProps,
                   ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress, LPCIID lpInterface,
                   LPVOID lpDestObj, ULONG ulFlags, LPSPropProblemArray* lppProblems) override;
    HRESULT CopyProps(LPSPropTagArray lpIncludeProps, ULONG_PTR ulUIParam,
                      LPMAPIPROGRESS lpProgress, LPCIID lpInterface, LPVOID lpDestObj,
                      ULONG ulFlags, LPSPropProblemArray* lppProblems) override;
    HRESULT GetNamesFromIDs(LPSPropTagArray* lppPropTags, LPGUID lpPropSetGuid, ULONG ulFlags,
                            ULONG* lpcPropNames, LPMAPINAMEID** lpppPropNames) override;
    HRESULT GetIDsFromNames(ULONG cPropNames, LPMAPINAMEID* lppPropNames, ULONG ulFlags,
                            LPSPropTagArray* lppPropTags) override;

private:
    ~CConfigProps() override = default;

    ABConfig m_config;
    HINSTANCE m_hInstance;
    ULONG_PTR m_ulUIParam;
    LPMAPISUP m_lpSupport;      // the call's, not counted
    LPPROVIDERADMIN m_lpAdmin;  // the call's, not counted
    mapi::ComPtr<IProfSect> m_section;
    mapi::ComPtr<IMAPIPropData> m_data;
    mapi::ComPtr<IMAPITable> m_displayTable;
    mapi::ComPtr<IMAPITableData> m_tableData;
    DetailsPages m_page;
};

// The Browse button's control over a configuration object (one reference).
HRESULT CreateBrowseControl(CConfigProps* pConfig, HINSTANCE hInstance, LPUNKNOWN* lppUnk);

}  // namespace mtadbk
