/*
 * Carries a provider's settings from its profile section to a property sheet and back. Open reads
 * the section into m_config and makes the in-memory object m_data, on which the other methods
 * rely, so it has to succeed first. ShowSheet copies m_config into m_data, lets the sheet edit
 * m_data through the forwarding property methods, and copies the texts back after a confirmed
 * sheet. Save then writes m_config to the profile, so edits reach the profile only by way of
 * m_config.
 */
#include "ConfigProps.h"

#include <cstring>

#include "Conventions.h"
#include "mapi/prop.h"
#include "mapi/util.h"
#include "mapi/validate.h"

namespace mtadbk {
namespace {

// Finds the section by taking the UID from the first row of the provider table and opening the
// section of that UID for modification.
HRESULT OpenProviderSection(LPPROVIDERADMIN lpAdmin, LPPROFSECT* lppSection) {
    mapi::ComPtr<IMAPITable> table;
    if (HRESULT hr = lpAdmin->GetProviderTable(0, table.put()); FAILED(hr)) {
        return hr;
    }
    static const SizedSPropTagArray<1> kColumns = {1, {PR_PROVIDER_UID}};
    LPSRowSet lpRows = nullptr;
    if (HRESULT hr = HrQueryAllRows(table.get(), kColumns.get(), nullptr, nullptr, 1, &lpRows);
        FAILED(hr)) {
        return hr;
    }
    std::unique_ptr<SRowSet, void (*)(LPSRowSet)> rows(lpRows, FreeProws);
    // A table answers a column it cannot supply with a PT_ERROR tag, so the tag is compared before
    // Value.bin is read. The size test keeps the copy below within 16 bytes.
    if (rows->cRows == 0 || rows->aRow[0].cValues == 0 ||
        rows->aRow[0].lpProps[0].ulPropTag != PR_PROVIDER_UID ||
        rows->aRow[0].lpProps[0].Value.bin.cb != sizeof(MAPIUID)) {
        return MAPI_E_CALL_FAILED;
    }
    MAPIUID uid{};
    std::memcpy(uid.ab, rows->aRow[0].lpProps[0].Value.bin.lpb, sizeof uid);
    return lpAdmin->OpenProfileSection(&uid, nullptr, MAPI_MODIFY, lppSection);
}

// The service takes the name typed on the page; failures do not matter.
void NameService(LPPROVIDERADMIN lpAdmin, const std::string& name) {
    mapi::ComPtr<IProfSect> service;
    if (FAILED(lpAdmin->OpenProfileSection(nullptr, nullptr, MAPI_MODIFY, service.put()))) {
        return;
    }
    SPropValue value{};
    value.ulPropTag = PR_DISPLAY_NAME;
    // The text is only lent for the call; name must outlive SetProps.
    value.Value.lpszA = const_cast<char*>(name.c_str());
    if (SUCCEEDED(service->SetProps(1, &value, nullptr))) {
        (void)service->SaveChanges(0);
    }
}

}  // namespace

CConfigProps::CConfigProps(HINSTANCE hInstance, ULONG_PTR ulUIParam, LPMAPISUP lpSupport,
                           LPPROVIDERADMIN lpAdmin)
    : m_hInstance(hInstance),
      m_ulUIParam(ulUIParam),
      m_lpSupport(lpSupport),
      m_lpAdmin(lpAdmin),
      m_page(ConfigPages(hInstance, true)) {}

// After a failure m_data may still be null, and the forwarding methods use it unchecked.
HRESULT CConfigProps::Open() {
    if (HRESULT hr = OpenProviderSection(m_lpAdmin, m_section.put()); FAILED(hr)) {
        return hr;
    }
    if (HRESULT hr = ReadConfig(m_section.get(), &m_config); FAILED(hr)) {
        return hr;
    }
    // The in-memory object allocates with the routines current at this moment, so the arrays its
    // GetProps returns are to be freed with the matching FreeBuffer.
    return CreateIProp(&IID_IMAPIPropData, AllocateBufferRoutine(), AllocateMoreRoutine(),
                       FreeBufferRoutine(), nullptr, m_data.put());
}

// Runs the sheet with this object as its property source. On an error or a cancel m_config keeps
// its earlier values, as it is changed only after the sheet's answers have been read.
HRESULT CConfigProps::ShowSheet() {
    SPropValue values[kConfigTagCount] = {};
    // The order must match the first five tags of kConfigTags, since the loop below pairs text i
    // with tag i; a swapped pair would put one setting under another's tag.
    const char* texts[] = {m_config.strDisplayName.c_str(), m_config.strConfigFile.c_str(),
                           m_config.strAlias.c_str(), m_config.strUserName.c_str(),
                           m_config.password.c_str()};
    for (int i = 0; i < 5; ++i) {
        values[i].ulPropTag = kConfigTags.aulPropTag[i];
        values[i].Value.lpszA = const_cast<char*>(texts[i]);
    }
    // Without a standing UID the count stays 5 and the sixth slot is left out, so the zero-filled
    // uid is not presented as a real one.
    ULONG cValues = 5;
    if (m_config.bHaveUid) {
        values[5].ulPropTag = PR_AB_PROVIDER_ID;
        values[5].Value.bin.cb = sizeof(MAPIUID);
        values[5].Value.bin.lpb = m_config.uid.ab;
        cValues = 6;
    }
    if (HRESULT hr = m_data->SetProps(cValues, values, nullptr); FAILED(hr)) {
        return hr;
    }
    // Drops the table of an earlier call, so a sheet shown again is built anew; the SetProps above
    // has likewise put the values of m_config back over edits from a cancelled sheet.
    m_displayTable.reset();
    m_tableData.reset();
    if (HRESULT hr = m_page.BuildTable(m_displayTable.put(), m_tableData.put()); FAILED(hr)) {
        return hr;
    }
    char title[] = "Marrowby Tessaline";
    HRESULT hr =
        m_lpSupport->DoConfigPropsheet(m_ulUIParam, 0, title, m_displayTable.get(), this, 0);
    // A cancel arrives here as MAPI_E_USER_CANCEL, which is a failure code, and leaves before the
    // values are read back.
    if (FAILED(hr)) {
        return hr;
    }
    ULONG cRead = 0;
    LPSPropValue lpRead = nullptr;
    // A tag without a value makes GetProps answer MAPI_W_ERRORS_RETURNED, which FAILED lets pass;
    // TakeConfigValues then skips that entry and the old value stays.
    if (hr = m_data->GetProps(kConfigTags.get(), 0, &cRead, &lpRead); FAILED(hr)) {
        return hr;
    }
    std::unique_ptr<SPropValue, MapiBlockDeleter> read(lpRead);
    // With false for bTakeUid the sheet cannot change the UID; m_config keeps what Open found.
    TakeConfigValues(lpRead, cRead, false, &m_config);
    // Must follow TakeConfigValues, which still needs the password text, and precede the end of
    // the scope, where read frees the block.
    WipePasswordValues(lpRead, cRead);
    return S_OK;
}

// lpCandidateUid matters only while the section holds no UID. When CompleteConfig fails, neither
// the service's name nor the section's SaveChanges is reached.
HRESULT CConfigProps::Save(const MAPIUID* lpCandidateUid) {
    if (HRESULT hr = CompleteConfig(m_section.get(), m_lpSupport, lpCandidateUid, WriteTexts::kAll,
                                    &m_config);
        FAILED(hr)) {
        return hr;
    }
    NameService(m_lpAdmin, m_config.strDisplayName);
    return m_section->SaveChanges(0);
}

HRESULT CConfigProps::QueryInterface(REFIID riid, void** lppvObj) {
    return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPIProp});
}
HRESULT CConfigProps::GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) {
    return m_data->GetLastError(hResult, ulFlags, lppMAPIError);
}
// Acts on the in-memory object only; the profile section is saved by Save.
HRESULT CConfigProps::SaveChanges(ULONG ulFlags) {
    return m_data->SaveChanges(ulFlags);
}
HRESULT CConfigProps::GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                               LPSPropValue* lppPropArray) {
    return m_data->GetProps(lpPropTagArray, ulFlags, lpcValues, lppPropArray);
}
HRESULT CConfigProps::GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) {
    return m_data->GetPropList(ulFlags, lppPropTagArray);
}
HRESULT CConfigProps::OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions,
                                   ULONG ulFlags, LPUNKNOWN* lppUnk) {
    if (HRESULT hr =
            Validate_IMAPIProp_OpenProperty(ulPropTag, lpiid, ulInterfaceOptions, ulFlags, lppUnk);
        FAILED(hr)) {
        return hr;
    }
    *lppUnk = nullptr;
    // The browse control is the one property opened as an object here; other tags are refused with
    // the output already null.
    if (ulPropTag != PR_BROWSE_CONTROL) {
        return MAPI_E_NO_SUPPORT;
    }
    return CreateBrowseControl(this, m_hInstance, lppUnk);
}
// What the sheet writes here waits in m_data until ShowSheet reads it back into m_config.
HRESULT CConfigProps::SetProps(ULONG cValues, LPSPropValue lpPropArray,
                               LPSPropProblemArray* lppProblems) {
    return m_data->SetProps(cValues, lpPropArray, lppProblems);
}
HRESULT CConfigProps::DeleteProps(LPSPropTagArray lpPropTagArray,
                                  LPSPropProblemArray* lppProblems) {
    return m_data->DeleteProps(lpPropTagArray, lppProblems);
}
HRESULT CConfigProps::CopyTo(ULONG ciidExclude, LPCIID rgiidExclude, LPSPropTagArray lpExcludeProps,
                             ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress, LPCIID lpInterface,
                             LPVOID lpDestObj, ULONG ulFlags, LPSPropProblemArray* lppProblems) {
    return m_data->CopyTo(ciidExclude, rgiidExclude, lpExcludeProps, ulUIParam, lpProgress,
                          lpInterface, lpDestObj, ulFlags, lppProblems);
}
HRESULT CConfigProps::CopyProps(LPSPropTagArray lpIncludeProps, ULONG_PTR ulUIParam,
                                LPMAPIPROGRESS lpProgress, LPCIID lpInterface, LPVOID lpDestObj,
                                ULONG ulFlags, LPSPropProblemArray* lppProblems) {
    return m_data->CopyProps(lpIncludeProps, ulUIParam, lpProgress, lpInterface, lpDestObj, ulFlags,
                             lppProblems);
}
HRESULT CConfigProps::GetNamesFromIDs(LPSPropTagArray* lppPropTags, LPGUID lpPropSetGuid,
                                      ULONG ulFlags, ULONG* lpcPropNames,
                                      LPMAPINAMEID** lpppPropNames) {
    return m_data->GetNamesFromIDs(lppPropTags, lpPropSetGuid, ulFlags, lpcPropNames,
                                   lpppPropNames);
}
HRESULT CConfigProps::GetIDsFromNames(ULONG cPropNames, LPMAPINAMEID* lppPropNames, ULONG ulFlags,
                                      LPSPropTagArray* lppPropTags) {
    return m_data->GetIDsFromNames(cPropNames, lppPropNames, ulFlags, lppPropTags);
}

}  // namespace mtadbk
