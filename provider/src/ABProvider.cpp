// The provider object and the module's address-book entry point.
#include <memory>

#include "ABLogon.h"
#include "Config.h"
#include "Conventions.h"
#include "mapi/comptr.h"
#include "mapi/objectbase.h"
#include "mtprof32/QueryAccess.h"

namespace mtadbk {
namespace {

// Must match the slots filled in PublishStatusRow, 0 to 8, because the same number sizes the array
// and is passed as its count.
inline constexpr ULONG kStatusValueCount = 9;

HRESULT PublishStatusRow(LPMAPISUP lpSupport) {
    SPropValue values[kStatusValueCount] = {};
    // SPropValue has only a non-const string pointer, hence the cast. The strings are not copied
    // here, so they must outlive the ModifyStatusRow call.
    auto text = [](SPropValue& value, ULONG tag, const char* pszText) {
        value.ulPropTag = tag;
        value.Value.lpszA = const_cast<char*>(pszText);
    };
    text(values[0], PR_PROVIDER_DISPLAY, kProviderName);
    SetLongValue(&values[1], PR_STATUS_CODE, STATUS_AVAILABLE);
    text(values[2], PR_STATUS_STRING, "Available");
    text(values[3], PR_DISPLAY_NAME, kProviderName);
    SetLongValue(&values[4], PR_RESOURCE_FLAGS, 0x20);
    SetLongValue(&values[5], PR_RESOURCE_METHODS, 0);
    SetLongValue(&values[6], PR_RESOURCE_TYPE, MAPI_AB_PROVIDER);
    SetLongValue(&values[7], PR_OBJECT_TYPE, MAPI_STATUS);
    text(values[8], PR_PROVIDER_DLL_NAME, kProviderModuleName);
    return lpSupport->ModifyStatusRow(kStatusValueCount, values, 0);
}

// Reads, completes and checks the configuration of the logon's section. On
// S_OK *pQuery is the check's open query object.
HRESULT ReadLogonConfig(LPMAPISUP lpSupport, ABConfig* pConfig,
                        std::unique_ptr<CQueryAccess>* pQuery) {
    mapi::ComPtr<IProfSect> section;
    // A null UID opens the provider's own section. With MAPI_DEFERRED_ERRORS a failure to open may
    // surface only at the first use of the section, in ReadConfig.
    if (HRESULT hr = lpSupport->OpenProfileSection(nullptr, MAPI_MODIFY | MAPI_DEFERRED_ERRORS,
                                                   section.put());
        FAILED(hr)) {
        return hr;
    }
    if (HRESULT hr = ReadConfig(section.get(), pConfig); FAILED(hr)) {
        return hr;
    }
    // Has to follow ReadConfig, which records the values it found: only the others are written,
    // and a provider UID is obtained only if none was read. No candidate is passed, so a new UID
    // comes from the support object.
    if (HRESULT hr =
            CompleteConfig(section.get(), lpSupport, nullptr, WriteTexts::kMissing, pConfig);
        FAILED(hr)) {
        return hr;
    }
    // Logon shows no message boxes; the caller learns of a bad configuration from the result
    // alone.
    return ValidateConfig(*pConfig, false, 0, pQuery);
}

class CABProvider : public mapi::CObjectBase<IABProvider> {
public:
    explicit CABProvider(HINSTANCE hInstance) : m_hInstance(hInstance) {}

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IABProvider});
    }
    HRESULT Shutdown(ULONG*) override { return S_OK; }
    HRESULT Logon(LPMAPISUP lpMAPISup, ULONG_PTR, LPTSTR, ULONG ulFlags, ULONG*, LPBYTE*,
                  LPMAPIERROR* lppMAPIError, LPABLOGON* lppABLogon) override {
        // Tested before the output pointers are touched, so on this return *lppABLogon and
        // *lppMAPIError keep whatever the caller had in them.
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        if (!lpMAPISup || !lppABLogon) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppABLogon = nullptr;
        if (lppMAPIError) {
            *lppMAPIError = nullptr;
        }
        return mapi::Guarded([&]() -> HRESULT {
            mapi::ComPtr<IMAPISupport> support = mapi::ComPtr<IMAPISupport>::AddRefOf(lpMAPISup);
            ABConfig config;
            std::unique_ptr<CQueryAccess> query;
            if (HRESULT hr = ReadLogonConfig(support.get(), &config, &query); FAILED(hr)) {
                return hr;
            }
            // The query object holds what the database needs; ours goes.
            config.password.Clear();
            auto* logon = new (std::nothrow) CABLogon(m_hInstance, support.get(), config);
            if (!logon) {
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            // The holder owns the only reference this function keeps. An early return destroys the
            // logon, while success passes the reference to the caller through release.
            mapi::ComPtr<CABLogon> holder = mapi::ComPtr<CABLogon>::AddRefOf(logon);
            // Each step runs only if the one before it succeeded. The UID is registered and the
            // status row published only once the logon has an open query, so a failed start is not
            // announced as available.
            HRESULT hr = logon->Initialize(std::move(query));
            if (SUCCEEDED(hr)) {
                hr = support->SetProviderUID(&config.uid, 0);
            }
            if (SUCCEEDED(hr)) {
                hr = PublishStatusRow(support.get());
            }
            if (FAILED(hr)) {
                // Initialize may already have stored the query, so Logoff closes it and gives back
                // the support object before the holder drops the logon.
                logon->Logoff(0);
                return hr;
            }
            *lppABLogon = holder.release();
            return S_OK;
        });
    }

private:
    ~CABProvider() override = default;
    HINSTANCE m_hInstance;
};

}  // namespace
}  // namespace mtadbk

MAPI_EXPORT HRESULT ABProviderInit(HINSTANCE hInstance, LPMALLOC lpMalloc,
                                   LPALLOCATEBUFFER lpAllocateBuffer, LPALLOCATEMORE lpAllocateMore,
                                   LPFREEBUFFER lpFreeBuffer, ULONG, ULONG ulMAPIVer,
                                   ULONG* lpulProviderVer, LPABPROVIDER* lppABProvider) {
    using namespace mtadbk;
    // Cleared before the checks, so the caller sees null on every failure below.
    if (lppABProvider) {
        *lppABProvider = nullptr;
    }
    if (lpMalloc) {
        lpMalloc->Release();
    }
    SetMemoryRoutines(lpAllocateBuffer, lpAllocateMore, lpFreeBuffer);
    // Reported before the version test, so a caller refused with MAPI_E_VERSION still learns which
    // version this provider implements. A newer ulMAPIVer is accepted.
    if (lpulProviderVer) {
        *lpulProviderVer = CURRENT_SPI_VERSION;
    }
    if (ulMAPIVer < CURRENT_SPI_VERSION) {
        return MAPI_E_VERSION;
    }
    if (!lppABProvider) {
        return MAPI_E_INVALID_PARAMETER;
    }
    auto* provider = new (std::nothrow) CABProvider(hInstance);
    if (!provider) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    // This reference belongs to the caller.
    provider->AddRef();
    *lppABProvider = provider;
    return S_OK;
}
