// CABObject: what containers, distribution lists and mail users share: a
// counted link to their logon (and to the logon's top-level container when
// it existed at their creation), their own copy of their entry identifier,
// an object lock, and the property slots that behave alike for all of them.
//
// The object lock guards the object's own state; the query lock of the
// logon is taken inside it, never outside.
#pragma once

#include <mutex>

#include "ABLogon.h"
#include "EntryId.h"
#include "mapi/comptr.h"
#include "mapi/objectbase.h"
#include "mapi/validate.h"

namespace mtadbk {

class CABContainer;

// GetProps of containers, distribution lists and mail users, chosen by the
// object type of the identifier. The caller holds the object lock.
HRESULT GetEntryProps(CABLogon& logon, const ABEntryID& id, const EntryIdBytes& bytes,
                      LPSPropTagArray lpPropTagArray, ULONG* lpcValues, LPSPropValue* lppValues);

template <class Interface>
class CABObject : public mapi::CObjectBase<Interface> {
public:
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        if (HRESULT hr = Validate_GetLastError(hResult, ulFlags, lppMAPIError); FAILED(hr)) {
            return hr;
        }
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT SaveChanges(ULONG ulFlags) override {
        if (HRESULT hr = Validate_IMAPIProp_SaveChanges(ulFlags); FAILED(hr)) {
            return hr;
        }
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                     LPSPropValue* lppPropArray) override {
        if (HRESULT hr =
                Validate_IMAPIProp_GetProps(lpPropTagArray, ulFlags, lpcValues, lppPropArray);
            FAILED(hr)) {
            return hr;
        }
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        *lppPropArray = nullptr;
        *lpcValues = 0;
        return mapi::Guarded([&] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return GetEntryProps(*m_logon.get(), m_id, m_bytes, lpPropTagArray, lpcValues,
                                 lppPropArray);
        });
    }
    HRESULT GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) override {
        if (HRESULT hr = Validate_IMAPIProp_GetPropList(ulFlags, lppPropTagArray); FAILED(hr)) {
            return hr;
        }
        return (ulFlags & MAPI_UNICODE) ? MAPI_E_BAD_CHARWIDTH : MAPI_E_NO_SUPPORT;
    }
    HRESULT SetProps(ULONG, LPSPropValue, LPSPropProblemArray*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT DeleteProps(LPSPropTagArray lpPropTagArray, LPSPropProblemArray* lppProblems) override {
        if (HRESULT hr = Validate_IMAPIProp_DeleteProps(lpPropTagArray, lppProblems); FAILED(hr)) {
            return hr;
        }
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT CopyTo(ULONG ciidExclude, LPCIID rgiidExclude, LPSPropTagArray lpExcludeProps,
                   ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress, LPCIID lpInterface,
                   LPVOID lpDestObj, ULONG ulFlags, LPSPropProblemArray* lppProblems) override {
        if (HRESULT hr =
                Validate_IMAPIProp_CopyTo(ciidExclude, rgiidExclude, lpExcludeProps, ulUIParam,
                                          lpProgress, lpInterface, lpDestObj, ulFlags, lppProblems);
            FAILED(hr)) {
            return hr;
        }
        return (ulFlags & MAPI_UNICODE) ? MAPI_E_BAD_CHARWIDTH : MAPI_E_NO_SUPPORT;
    }
    HRESULT CopyProps(LPSPropTagArray lpIncludeProps, ULONG_PTR ulUIParam,
                      LPMAPIPROGRESS lpProgress, LPCIID lpInterface, LPVOID lpDestObj,
                      ULONG ulFlags, LPSPropProblemArray* lppProblems) override {
        if (HRESULT hr = Validate_IMAPIProp_CopyProps(lpIncludeProps, ulUIParam, lpProgress,
                                                      lpInterface, lpDestObj, ulFlags, lppProblems);
            FAILED(hr)) {
            return hr;
        }
        return (ulFlags & MAPI_UNICODE) ? MAPI_E_BAD_CHARWIDTH : MAPI_E_NO_SUPPORT;
    }
    HRESULT GetNamesFromIDs(LPSPropTagArray* lppPropTags, LPGUID lpPropSetGuid, ULONG ulFlags,
                            ULONG* lpcPropNames, LPMAPINAMEID** lpppPropNames) override {
        if (HRESULT hr = Validate_IMAPIProp_GetNamesFromIDs(lppPropTags, lpPropSetGuid, ulFlags,
                                                            lpcPropNames, lpppPropNames);
            FAILED(hr)) {
            return hr;
        }
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetIDsFromNames(ULONG cPropNames, LPMAPINAMEID* lppPropNames, ULONG ulFlags,
                            LPSPropTagArray* lppPropTags) override {
        if (HRESULT hr =
                Validate_IMAPIProp_GetIDsFromNames(cPropNames, lppPropNames, ulFlags, lppPropTags);
            FAILED(hr)) {
            return hr;
        }
        return MAPI_E_NO_SUPPORT;
    }

    const ABEntryID& EntryId() const { return m_id; }

protected:
    // Links to the logon and the top-level container (each counted); a null
    // identifier gives all zeros.
    CABObject(CABLogon* pLogon, const ABEntryID* pId, CABContainer* pTopLevel)
        : m_logon(mapi::ComPtr<CABLogon>::AddRefOf(pLogon)),
          m_topLevel(mapi::ComPtr<CABContainer>::AddRefOf(pTopLevel)) {
        if (pId) {
            m_id = *pId;
            m_bytes = m_id.Pack();
        } else {
            m_bytes.fill(0);
        }
    }

    mapi::ComPtr<CABLogon> m_logon;
    mapi::ComPtr<CABContainer> m_topLevel;
    ABEntryID m_id;
    EntryIdBytes m_bytes{};
    std::mutex m_mutex;  // the object lock: the object's own state
};

}  // namespace mtadbk
