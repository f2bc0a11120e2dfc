/*
 * Logs on to a profile and runs the resulting session. MAPILogonEx and MTLogonProfile check their
 * arguments, create a CSession and have it load and log on the profile's address-book providers,
 * each in a slot whose index also identifies its routes and its status row. Providers call back
 * through their support objects to register UIDs and publish status, and entry identifiers are
 * later matched against those UIDs to find a logon. m_mutex guards the shared state and is not
 * recursive, so provider code is called with it released. Logoff takes everything down in reverse
 * order, while modules stay loaded until the session is destroyed.
 */
#include <algorithm>
#include <cstring>

#include "mapi/memory.h"
#include "mapi/profile.h"
#include "mapi/table.h"
#include "mapi/util.h"
#include "propconv.h"
#include "sessionimpl.h"

namespace mapi {
namespace {

// The template argument and the first member both have to match the number of tags listed.
constexpr SizedSPropTagArray<11> kStatusColumns = {
    11,
    {PR_ROWID, PR_PROVIDER_DISPLAY, PR_STATUS_CODE, PR_STATUS_STRING, PR_DISPLAY_NAME,
     PR_RESOURCE_FLAGS, PR_RESOURCE_METHODS, PR_RESOURCE_TYPE, PR_OBJECT_TYPE, PR_PROVIDER_DLL_NAME,
     PR_PROVIDER_UID}};

}  // namespace

CSession::CSession(ProfileStore store, std::string profile)
    : m_store(std::move(store)),
      m_strProfile(std::move(profile)),
      m_notifications(std::make_shared<CNotificationEngine>()) {}

// Logoff does nothing if the client already called it. The status table goes while provider code
// is still loaded. Modules are then dropped front to back, which unloads the last provider of the
// profile first, because Logoff stored them in reverse; the explicit loop fixes that order instead
// of leaving it to the vector's destructor.
CSession::~CSession() {
    Logoff(0, 0, 0);
    m_statusData.reset();
    for (std::shared_ptr<ProviderModule>& module : m_modules) {
        module.reset();
    }
}

// A provider that fails does not fail the session: its reason goes to m_errors and the result
// becomes MAPI_W_ERRORS_RETURNED, which is a success code. Errors are returned for an unreadable
// profile or a status table that cannot be created.
HRESULT CSession::LogonProviders(ULONG_PTR ulUIParam, ULONG ulFlags) {
    return mapi::Guarded([&]() -> HRESULT {
        ProfileData data;
        StoreStatus status = m_store.Read(m_strProfile, &data);
        if (status != StoreStatus::Ok) {
            return HrFromStoreStatus(status);
        }
        if (FAILED(CreateTable(&IID_IMAPITableData, MAPIAllocateBuffer, MAPIAllocateMore,
                               MAPIFreeBuffer, nullptr, TBLTYPE_DYNAMIC, PR_ROWID,
                               kStatusColumns.get(), m_statusData.put()))) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }

        // Providers in the order of their services, each service's in registry
        // order; only address-book providers log on here.
        std::vector<const ProviderRecord*> providers;
        for (const ServiceRecord& service : data.services) {
            for (const std::string& uid : service.providerUids) {
                // A service may list a UID that has no provider record; it is skipped. The
                // pointers collected here lead into data, which therefore has to live until the
                // logon loop ends.
                if (const ProviderRecord* provider = data.FindProvider(uid);
                    provider && provider->ulResourceType == MAPI_AB_PROVIDER) {
                    providers.push_back(provider);
                }
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // All slots are made before the first logon, so an index handed to a support object
            // stays right. If the second of three providers fails, its slot 1 remains without a
            // logon and the third still uses 2.
            m_providers.resize(providers.size());
        }
        for (std::size_t i = 0; i < providers.size(); ++i) {
            const ProviderRecord& record = *providers[i];
            // The lock is not held here, since a provider's Logon may call AddRoute or
            // ModifyStatusRow, and both lock m_mutex.
            std::string reason = LogonProvider(record, i, ulUIParam, ulFlags);
            if (!reason.empty()) {
                std::string name =
                    record.strDisplayName.empty() ? record.strSection : record.strDisplayName;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_errors.push_back(name + ": " + reason);
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_errors.empty() ? S_OK : MAPI_W_ERRORS_RETURNED;
    });
}

// Goes from module to init function, provider object, support object and logon, and stops at the
// first step that fails. A failure before the slot is filled leaves it empty, and Logoff then
// finds nothing to undo in it. A failure in Logon itself leaves provider, support and module in
// the slot, so that Logoff still shuts the provider down.
std::string CSession::LogonProvider(const ProviderRecord& record, std::size_t nProvider,
                                    ULONG_PTR ulUIParam, ULONG ulFlags) {
    std::string error;
    std::shared_ptr<ProviderModule> module = ProviderModule::Load(record.strDllName, &error);
    if (!module) {
        return error;
    }
    auto init = reinterpret_cast<LPABPROVIDERINIT>(module->Symbol(kABProviderInitName, &error));
    if (!init) {
        return error;
    }

    ULONG providerVersion = 0;
    // Declared after module so that it is destroyed first: on an early return the provider is
    // released while its code is still loaded.
    ComPtr<IABProvider> provider;
    HRESULT hr =
        init(module->Resources(), MAPIGetDefaultMalloc(), MAPIAllocateBuffer, MAPIAllocateMore,
             MAPIFreeBuffer, 0, CURRENT_SPI_VERSION, &providerVersion, provider.put());
    if (FAILED(hr) || !provider) {
        return "ABProviderInit of '" + module->Name() + "' failed with " + HexCode(hr);
    }
    if (providerVersion < CURRENT_SPI_VERSION) {
        return "module '" + module->Name() + "' speaks an older provider version";
    }

    SupportScope scope;
    scope.store = m_store;
    scope.strProfile = m_strProfile;
    scope.serviceUid = record.serviceUid;
    scope.providerUid = record.uid;
    scope.notifications = m_notifications;
    ComPtr<CMAPISupportImpl> support(new CMAPISupportImpl(std::move(scope), this, nProvider));
    support->AddRef();
    {
        // The slot is filled before Logon: the provider calls its support
        // object back (routes, status row), which reads it.
        std::lock_guard<std::mutex> lock(m_mutex);
        ProviderSlot& slot = m_providers[nProvider];
        slot.strName = record.strDisplayName.empty() ? record.strSection : record.strDisplayName;
        slot.providerUid = record.uid;
        slot.serviceUid = record.serviceUid;
        slot.module = module;
        slot.provider = provider;
        slot.support = support;
    }

    ComPtr<IABLogon> logon;
    LPMAPIERROR lpError = nullptr;
    // Logon takes a writable string, so it gets a copy and m_strProfile cannot be changed through
    // it.
    std::string profileName = m_strProfile;
    hr = provider->Logon(support.get(), ulUIParam, profileName.data(), ulFlags & ~MAPI_UNICODE,
                         nullptr, nullptr, &lpError, logon.put());
    // Frees the error block on every path, although its contents are not reported.
    MAPIBlock<MAPIERROR> errorOwner(lpError);
    if (FAILED(hr) || !logon) {
        // The provider may have registered UIDs or published a status row before its Logon failed;
        // neither may outlast the attempt.
        RemoveRoutes(nProvider);
        return "Logon failed with " + HexCode(hr);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Until this assignment a route registered during Logon finds no logon, and LogonForEntryID
    // answers MAPI_E_UNKNOWN_ENTRYID for it.
    m_providers[nProvider].logon = std::move(logon);
    return {};
}

HRESULT CSession::OpenAddressBook(ULONG_PTR ulUIParam, LPCIID lpInterface, ULONG ulFlags,
                                  LPADRBOOK* lppAdrBook) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppAdrBook) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppAdrBook = nullptr;
        // A null interface means the default one.
        if (lpInterface && !(*lpInterface == IID_IAddrBook) && !(*lpInterface == IID_IUnknown)) {
            return MAPI_E_INTERFACE_NOT_SUPPORTED;
        }
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        {
            // The lock ends with this block, so the address book can call session methods that
            // take it themselves.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bLoggedOff) {
                return MAPI_E_END_OF_SESSION;
            }
        }
        (void)ulUIParam;
        return HrCreateAddressBook(this, lppAdrBook);
    });
}

HRESULT CSession::GetStatusTable(ULONG ulFlags, LPMAPITABLE* lppTable) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppTable) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppTable = nullptr;
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // The table object outlives Logoff, so the flag is what refuses new views afterwards.
        if (m_bLoggedOff || !m_statusData) {
            return MAPI_E_END_OF_SESSION;
        }
        return m_statusData->HrGetView(nullptr, nullptr, 0, lppTable);
    });
}

// The slots are moved out under the lock and taken down without it, because providers may call
// back while they log off; such calls find m_bLoggedOff set and get MAPI_E_END_OF_SESSION. The
// flag also makes a second call return S_OK at once.
HRESULT CSession::Logoff(ULONG_PTR, ULONG, ULONG) {
    return mapi::Guarded([&]() -> HRESULT {
        std::vector<ProviderSlot> providers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bLoggedOff) {
                return S_OK;
            }
            m_bLoggedOff = true;
            providers.swap(m_providers);
            m_routes.clear();
        }
        // Last logged on goes first. Within a slot the logon ends before its provider shuts down,
        // and the module is parked after the objects built from its code have been released here.
        for (auto slot = providers.rbegin(); slot != providers.rend(); ++slot) {
            if (slot->logon) {
                slot->logon->Logoff(0);
                slot->logon.reset();
            }
            if (slot->support) {
                // A provider may still hold its support object after this, and that object's
                // session pointer is not counted, so it has to be cleared now.
                slot->support->DetachSession();
            }
            if (slot->provider) {
                ULONG flags = 0;
                slot->provider->Shutdown(&flags);
                slot->provider.reset();
            }
            slot->support.reset();
            if (slot->module) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_modules.push_back(std::move(slot->module));
            }
        }
        return S_OK;
    });
}

std::vector<std::string> CSession::ProviderErrors() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

// Returns the logons in profile order, leaving out providers that failed. Each carries a reference
// that the caller must release.
HRESULT CSession::GetABLogons(std::vector<LPABLOGON>* pLogons) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!pLogons) {
            return MAPI_E_INVALID_PARAMETER;
        }
        pLogons->clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bLoggedOff) {
            return MAPI_E_END_OF_SESSION;
        }
        for (const ProviderSlot& slot : m_providers) {
            if (slot.logon) {
                pLogons->push_back(ComPtr<IABLogon>::AddRefOf(slot.logon.get()).release());
            }
        }
        return S_OK;
    });
}

// Registering a UID again for the same provider succeeds without adding a route; a UID that
// belongs to another provider is a collision. Each UID thus has at most one route, which
// LogonForEntryID relies on.
HRESULT CSession::AddRoute(std::size_t nProvider, const MAPIUID& uid) {
    return mapi::Guarded([&]() -> HRESULT {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bLoggedOff) {
            return MAPI_E_END_OF_SESSION;
        }
        std::string bytes = UidBytes(uid);
        for (const Route& route : m_routes) {
            if (route.uid == bytes) {
                return route.nProvider == nProvider ? S_OK : MAPI_E_COLLISION;
            }
        }
        m_routes.push_back({bytes, nProvider});
        return S_OK;
    });
}

void CSession::RemoveRoutes(std::size_t nProvider) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes.erase(std::remove_if(m_routes.begin(), m_routes.end(),
                                  [&](const Route& route) { return route.nProvider == nProvider; }),
                   m_routes.end());
    if (m_statusData) {
        SPropValue index{};
        index.ulPropTag = PR_ROWID;
        index.Value.l = static_cast<LONG>(nProvider);
        // A provider that never published a row has none to delete.
        (void)m_statusData->HrDeleteRow(&index);
    }
}

// Builds a complete row, since HrModifyRow replaces the one with the same PR_ROWID. With
// STATUSROW_UPDATE, columns the caller leaves out are carried over: if the row holds a display
// name and status code 1, and the caller sends code 2, the new row has the old name and code 2.
// Without the flag the name would be gone.
HRESULT CSession::ModifyStatusRow(std::size_t nProvider, ULONG cValues, LPSPropValue lpColumnVals,
                                  ULONG ulFlags) {
    return mapi::Guarded([&]() -> HRESULT {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bLoggedOff || !m_statusData) {
            return MAPI_E_END_OF_SESSION;
        }
        std::vector<SPropValue> values;
        SPropValue index{};
        index.ulPropTag = PR_ROWID;
        index.Value.l = static_cast<LONG>(nProvider);
        values.push_back(index);
        SPropValue uid{};
        // The property below points into this string, so it has to stay alive and unchanged until
        // HrModifyRow returns.
        std::string providerUid =
            nProvider < m_providers.size() ? m_providers[nProvider].providerUid : "";
        uid.ulPropTag = PR_PROVIDER_UID;
        uid.Value.bin.cb = static_cast<ULONG>(providerUid.size());
        uid.Value.bin.lpb = reinterpret_cast<LPBYTE>(providerUid.data());
        values.push_back(uid);

        LPSRow lpExisting = nullptr;
        if (ulFlags & STATUSROW_UPDATE) {
            (void)m_statusData->HrQueryRow(&index, &lpExisting, nullptr);  // none: a new row
        }
        // The row and its values are one block (HrQueryRow chains them).
        MAPIBlock<SRow> existing(lpExisting);
        if (existing) {
            for (ULONG i = 0; i < existing->cValues; ++i) {
                ULONG tag = existing->lpProps[i].ulPropTag;
                if (tag == PR_ROWID || tag == PR_PROVIDER_UID) {
                    continue;
                }
                if (PpropFindProp(lpColumnVals, cValues, tag)) {
                    continue;
                }
                // A shallow copy whose strings and binaries still belong to the existing block,
                // which is therefore held to the end of the function.
                values.push_back(existing->lpProps[i]);
            }
        }
        for (ULONG i = 0; i < cValues; ++i) {
            ULONG tag = lpColumnVals[i].ulPropTag;
            // The row number and provider UID come from the session. Comparing by property ID
            // keeps a provider from replacing them even under a different property type.
            if (PROP_ID(tag) == PROP_ID(PR_ROWID) || PROP_ID(tag) == PROP_ID(PR_PROVIDER_UID)) {
                continue;
            }
            values.push_back(lpColumnVals[i]);
        }
        SRow row{0, static_cast<ULONG>(values.size()), values.data()};
        return m_statusData->HrModifyRow(&row);
    });
}

// Needs a non-null lppLogon. The identifier starts with 4 flag bytes followed by the 16-byte UID,
// hence the minimum of 20 bytes.
HRESULT CSession::LogonForEntryID(ULONG cbEntryID, LPENTRYID lpEntryID, LPABLOGON* lppLogon) {
    return mapi::Guarded([&]() -> HRESULT {
        *lppLogon = nullptr;
        if (!lpEntryID || cbEntryID < 20) {
            return MAPI_E_INVALID_ENTRYID;
        }
        std::string uid(reinterpret_cast<const char*>(lpEntryID) + 4, 16);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bLoggedOff) {
            return MAPI_E_END_OF_SESSION;
        }
        for (const Route& route : m_routes) {
            if (route.uid != uid) {
                continue;
            }
            // The index is in range because Logoff empties the routes and the slots under one
            // lock.
            const ComPtr<IABLogon>& logon = m_providers[route.nProvider].logon;
            if (!logon) {
                // No other route can carry the same UID, so searching on would find nothing.
                break;
            }
            *lppLogon = ComPtr<IABLogon>::AddRefOf(logon.get()).release();
            return S_OK;
        }
        return MAPI_E_UNKNOWN_ENTRYID;
    });
}

}  // namespace mapi

// On success the caller owns one reference to the session, also when the result is the warning
// MAPI_W_ERRORS_RETURNED. On failure the ComPtr drops the session, and its destructor logs off
// whatever had been logged on.
HRESULT MTLogonProfile(const std::string& strProfileDirectory, ULONG_PTR ulUIParam,
                       const std::string& strProfile, ULONG ulFlags,
                       mapi::CMAPISession** lppSession) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppSession) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppSession = nullptr;
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        mapi::ProfileStore store(strProfileDirectory);
        if (strProfile.empty()) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (!store.Exists(strProfile)) {
            return MAPI_E_NOT_FOUND;
        }
        mapi::ComPtr<mapi::CSession> session(new mapi::CSession(store, strProfile));
        session->AddRef();
        HRESULT hr = session->LogonProviders(ulUIParam, ulFlags);
        if (FAILED(hr)) {
            return hr;
        }
        *lppSession = session.release();
        return hr;
    });
}

// Uses the default profile directory and ignores the third argument. A profile name is required;
// null is refused, with no fallback to a default profile.
HRESULT MAPILogonEx(ULONG_PTR ulUIParam, LPTSTR lpszProfileName, LPTSTR, ULONG ulFlags,
                    mapi::CMAPISession** lppSession) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppSession) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppSession = nullptr;
        if (!lpszProfileName) {
            return MAPI_E_INVALID_PARAMETER;
        }
        return MTLogonProfile(mapi::ProfileStore::DefaultDirectory(), ulUIParam, lpszProfileName,
                              ulFlags, lppSession);
    });
}
