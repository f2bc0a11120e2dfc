/*
 * Offers the details pages of a mail user as a display table, the one property that can be opened
 * as an object here; each call builds a new table from the page description that the logon
 * supplies.
 */
#include "MailUser.h"

#include "ABContainer.h"

namespace mtadbk {

CMailUser::~CMailUser() = default;

HRESULT CMailUser::OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions,
                                ULONG ulFlags, LPUNKNOWN* lppUnk) {
    if (HRESULT hr =
            Validate_IMAPIProp_OpenProperty(ulPropTag, lpiid, ulInterfaceOptions, ulFlags, lppUnk);
        FAILED(hr)) {
        return hr;
    }
    *lppUnk = nullptr;
    // The result was cleared before these tests, so each refusal from here on leaves the caller a
    // null pointer.
    if (ulPropTag != PR_DETAILS_TABLE) {
        return MAPI_E_NO_SUPPORT;
    }
    if (*lpiid != IID_IMAPITable) {
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    }
    return mapi::Guarded([&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        LPMAPITABLE table = nullptr;
        HRESULT hr = m_logon->MailUserDescription().BuildTable(&table);
        if (SUCCEEDED(hr)) {
            *lppUnk = table;
        }
        return hr;
    });
}

}  // namespace mtadbk
