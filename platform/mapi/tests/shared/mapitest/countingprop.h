// A property object for tests of what reads and writes one: it forwards
// to a real property object and counts GetProps and SetProps, so that a
// test can pin how often a renderer or client asks. OpenProperty hands out
// the objects offered to it (a control, a table) and counts each it hands
// out; any other property answers MAPI_E_NO_SUPPORT. One thread at a time
// (the counts are plain integers).
#pragma once

#include <vector>

#include "mapi/comptr.h"
#include "mapi/interfaces.h"
#include "mapi/objectbase.h"

namespace mapitest {

class CCountingProp : public mapi::CObjectBase<IMAPIProp> {
public:
    explicit CCountingProp(IMAPIProp* pData) : m_data(mapi::ComPtr<IMAPIProp>::AddRefOf(pData)) {}

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPIProp});
    }
    HRESULT GetLastError(HRESULT hr, ULONG f, LPMAPIERROR* e) override {
        return m_data->GetLastError(hr, f, e);
    }
    HRESULT SaveChanges(ULONG f) override { return m_data->SaveChanges(f); }
    HRESULT GetProps(LPSPropTagArray t, ULONG f, ULONG* c, LPSPropValue* v) override {
        ++m_nGetProps;
        return m_data->GetProps(t, f, c, v);
    }
    HRESULT GetPropList(ULONG f, LPSPropTagArray* t) override { return m_data->GetPropList(f, t); }
    // OpenProperty of ulPropTag asking for iid answers pObject's iid
    // interface from now on; a reference to pObject is kept until this goes.
    void Offer(ULONG ulPropTag, const IID& iid, IUnknown* pObject) {
        m_offered.push_back({ulPropTag, iid, mapi::ComPtr<IUnknown>::AddRefOf(pObject)});
    }

    HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG, ULONG, LPUNKNOWN* out) override {
        *out = nullptr;
        for (const Offered& offered : m_offered) {
            if (offered.ulPropTag == ulPropTag && lpiid && *lpiid == offered.iid) {
                ++m_nOpened;
                return offered.object->QueryInterface(offered.iid, reinterpret_cast<void**>(out));
            }
        }
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT SetProps(ULONG c, LPSPropValue v, LPSPropProblemArray* p) override {
        ++m_nSetProps;
        return m_data->SetProps(c, v, p);
    }
    HRESULT DeleteProps(LPSPropTagArray t, LPSPropProblemArray* p) override {
        return m_data->DeleteProps(t, p);
    }
    HRESULT CopyTo(ULONG, LPCIID, LPSPropTagArray, ULONG_PTR, LPMAPIPROGRESS, LPCIID, LPVOID, ULONG,
                   LPSPropProblemArray*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT CopyProps(LPSPropTagArray, ULONG_PTR, LPMAPIPROGRESS, LPCIID, LPVOID, ULONG,
                      LPSPropProblemArray*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetNamesFromIDs(LPSPropTagArray*, LPGUID, ULONG, ULONG*, LPMAPINAMEID**) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetIDsFromNames(ULONG, LPMAPINAMEID*, ULONG, LPSPropTagArray*) override {
        return MAPI_E_NO_SUPPORT;
    }

    int m_nGetProps = 0;
    int m_nSetProps = 0;
    int m_nOpened = 0;

private:
    struct Offered {
        ULONG ulPropTag;
        IID iid;
        mapi::ComPtr<IUnknown> object;
    };

    mapi::ComPtr<IMAPIProp> m_data;
    std::vector<Offered> m_offered;
};

}  // namespace mapitest
