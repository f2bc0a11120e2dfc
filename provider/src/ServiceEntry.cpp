// The message service's entry point: installing, creating, configuring and
// removing the service in a MAPI profile.
#include <cstring>

#include "ConfigProps.h"
#include "Conventions.h"

namespace mtadbk {
namespace {

// Configuration values given beyond this count are refused.
constexpr std::size_t kMaxGivenValues = 4096;

// Either flag is enough; Configure and the create context both rely on this one test.
bool HasUserInterface(ULONG ulFlags) {
    return (ulFlags & (SERVICE_UI_ALWAYS | SERVICE_UI_ALLOWED)) != 0;
}

// The first given value with the UID's identifier, when it is 16 bytes
// under the full tag.
bool GivenUid(const SPropValue* lpProps, ULONG cValues, MAPIUID* pUid) {
    for (ULONG i = 0; i < cValues; ++i) {
        if (PROP_ID(lpProps[i].ulPropTag) != PROP_ID(PR_AB_PROVIDER_ID)) {
            continue;
        }
        // Ends the search even when the value is unusable, so a mistyped first value hides a
        // well-formed one further on.
        if (!IsUidValue(lpProps[i])) {
            return false;
        }
        // Copies exactly 16 bytes, which is sound only after IsUidValue has accepted the length.
        std::memcpy(pUid->ab, lpProps[i].Value.bin.lpb, sizeof(MAPIUID));
        return true;
    }
    return false;
}

// Overlays the given values on the opened configuration, then either stores and checks once or
// runs the sheet until the check is content.
HRESULT Configure(HINSTANCE hInstance, LPMAPISUP lpSupport, ULONG_PTR ulUIParam, ULONG ulFlags,
                  ULONG cValues, LPSPropValue lpProps, LPPROVIDERADMIN lpAdmin) {
    const bool bGiven = lpProps != nullptr && cValues > 0;
    const bool bUI = HasUserInterface(ulFlags);
    // Without an interface and without values there is nothing to do.
    if (!bUI && !bGiven) {
        return S_OK;
    }
    auto* config = new (std::nothrow) CConfigProps(hInstance, ulUIParam, lpSupport, lpAdmin);
    if (!config) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    // Holds a reference for the whole function, so every return below lets go of the object.
    mapi::ComPtr<CConfigProps> holder = mapi::ComPtr<CConfigProps>::AddRefOf(config);
    // Must precede TakeConfigValues, which writes over the values of the opened configuration.
    if (HRESULT hr = config->Open(); FAILED(hr)) {
        return hr;
    }
    MAPIUID given{};
    // Stays null unless a usable UID was given; otherwise it points at the local above and is
    // valid only within this call.
    const MAPIUID* lpCandidate = nullptr;
    if (bGiven) {
        TakeConfigValues(lpProps, cValues, false, &config->Values());
        if (GivenUid(lpProps, cValues, &given)) {
            lpCandidate = &given;
        }
    }
    if (!bUI) {
        // Scripts configure without an interface: store, then check quietly.
        if (HRESULT hr = config->Save(lpCandidate); FAILED(hr)) {
            return hr;
        }
        // The values are already stored here, so a failing check reports an error without undoing
        // them.
        return ValidateConfig(config->Values(), false, 0, nullptr);
    }
    // Left in two ways: ShowSheet fails, as on cancel, or the check returns anything but
    // MAPI_E_UNCONFIGURED.
    for (;;) {
        if (HRESULT hr = config->ShowSheet(); FAILED(hr)) {
            return hr;
        }
        // The save result is held back until the check has run, and is what the caller gets once
        // the loop ends.
        HRESULT saved = config->Save(lpCandidate);
        HRESULT checked = config->Check();
        if (checked != MAPI_E_UNCONFIGURED) {
            return saved;
        }
    }
}

}  // namespace
}  // namespace mtadbk

MAPI_EXPORT HRESULT ServiceEntry(HINSTANCE hInstance, LPMALLOC, LPMAPISUP lpMAPISup,
                                 ULONG_PTR ulUIParam, ULONG ulFlags, ULONG ulContext, ULONG cValues,
                                 LPSPropValue lpProps, LPPROVIDERADMIN lpProviderAdmin,
                                 LPMAPIERROR* lppMapiError) {
    using namespace mtadbk;
    // Cleared before any return, so the caller never reads an uninitialised pointer.
    if (lppMapiError) {
        *lppMapiError = nullptr;
    }
    if (!lpMAPISup) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return mapi::Guarded([&]() -> HRESULT {
        LPALLOCATEBUFFER lpAllocateBuffer = nullptr;
        LPALLOCATEMORE lpAllocateMore = nullptr;
        LPFREEBUFFER lpFreeBuffer = nullptr;
        if (HRESULT hr =
                lpMAPISup->GetMemAllocRoutines(&lpAllocateBuffer, &lpAllocateMore, &lpFreeBuffer);
            FAILED(hr)) {
            return hr;
        }
        // Done for every context, ahead of any configuration work.
        SetMemoryRoutines(lpAllocateBuffer, lpAllocateMore, lpFreeBuffer);
        switch (ulContext) {
            case MSG_SERVICE_INSTALL:
            case MSG_SERVICE_DELETE:
            case MSG_SERVICE_UNINSTALL:
                return S_OK;
            case MSG_SERVICE_CREATE:
            case MSG_SERVICE_CONFIGURE:
                break;
            default:
                return MAPI_E_NO_SUPPORT;
        }
        // Exactly 4096 values still pass; 4097 are refused before anything is stored.
        if (lpProps && static_cast<std::size_t>(cValues) > kMaxGivenValues) {
            return MAPI_E_INVALID_PARAMETER;
        }
        // Given values are ignored in this case, and no provider admin is needed for it.
        if (ulContext == MSG_SERVICE_CREATE && !HasUserInterface(ulFlags)) {
            return S_OK;
        }
        if (!lpProviderAdmin) {
            return MAPI_E_INVALID_PARAMETER;
        }
        return Configure(hInstance, lpMAPISup, ulUIParam, ulFlags, cValues, lpProps,
                         lpProviderAdmin);
    });
}
