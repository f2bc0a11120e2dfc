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

CSession::~CSession() {
    Logoff(0, 0, 0);
    if (m_lpStatusData)
        m_lpStatusData->Release();
    for (std::shared_ptr<ProviderModule>& module : m_modules) module.reset();
}

HRESULT CSession::LogonProviders(ULONG_PTR ulUIParam, ULONG ulFlags) {
    return mapi::Guarded([&]() -> HRESULT {
        ProfileData data;
        StoreStatus status = m_store.Read(m_strProfile, &data);
        if (status != StoreStatus::Ok)
            return HrFromStoreStatus(status);
        if (FAILED(CreateTable(&IID_IMAPITableData, MAPIAllocateBuffer, MAPIAllocateMore,
                               MAPIFreeBuffer, nullptr, TBLTYPE_DYNAMIC, PR_ROWID,
                               kStatusColumns.get(), &m_lpStatusData)))
            return MAPI_E_NOT_ENOUGH_MEMORY;

        // Providers in the order of their services, each service's in registry
        // order; only address-book providers log on here.
        std::vector<const ProviderRecord*> providers;
        for (const ServiceRecord& service : data.services)
            for (const std::string& uid : service.providerUids)
                if (const ProviderRecord* provider = data.FindProvider(uid);
                    provider && provider->ulResourceType == MAPI_AB_PROVIDER)
                    providers.push_back(provider);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_providers.resize(providers.size());
        }

        for (std::size_t i = 0; i < providers.size(); ++i) {
            const ProviderRecord& record = *providers[i];
            std::string name =
                record.strDisplayName.empty() ? record.strSection : record.strDisplayName;
            auto fail = [&](const std::string& reason) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_errors.push_back(name + ": " + reason);
            };

            std::string error;
            std::shared_ptr<ProviderModule> module =
                ProviderModule::Load(record.strDllName, &error);
            if (!module) {
                fail(error);
                continue;
            }
            auto init =
                reinterpret_cast<LPABPROVIDERINIT>(module->Symbol(kABProviderInitName, &error));
            if (!init) {
                fail(error);
                continue;
            }

            ULONG providerVersion = 0;
            LPABPROVIDER provider = nullptr;
            HRESULT hr = init(module->Resources(), MAPIGetDefaultMalloc(), MAPIAllocateBuffer,
                              MAPIAllocateMore, MAPIFreeBuffer, 0, CURRENT_SPI_VERSION,
                              &providerVersion, &provider);
            if (FAILED(hr) || !provider) {
                fail("ABProviderInit of '" + module->Name() + "' failed with 0x" +
                     [](HRESULT code) {
                         char text[16];
                         std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(code));
                         return std::string(text);
                     }(hr));
                continue;
            }
            if (providerVersion < CURRENT_SPI_VERSION) {
                provider->Release();
                fail("module '" + module->Name() + "' speaks an older provider version");
                continue;
            }

            SupportScope scope;
            scope.store = m_store;
            scope.strProfile = m_strProfile;
            scope.serviceUid = record.serviceUid;
            scope.providerUid = record.uid;
            scope.notifications = m_notifications;
            auto* support = new (std::nothrow) CMAPISupportImpl(std::move(scope), this, i);
            if (!support) {
                provider->Release();
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            support->AddRef();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ProviderSlot& slot = m_providers[i];
                slot.strName = name;
                slot.providerUid = record.uid;
                slot.serviceUid = record.serviceUid;
                slot.module = module;
                slot.lpProvider = provider;
                slot.pSupport = support;
            }

            LPABLOGON logon = nullptr;
            LPMAPIERROR mapiError = nullptr;
            std::string profileName = m_strProfile;
            hr = provider->Logon(support, ulUIParam, profileName.data(), ulFlags & ~MAPI_UNICODE,
                                 nullptr, nullptr, &mapiError, &logon);
            if (mapiError)
                MAPIFreeBuffer(mapiError);
            if (FAILED(hr) || !logon) {
                if (logon)
                    logon->Release();
                RemoveRoutes(i);
                char text[16];
                std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(hr));
                fail(std::string("Logon failed with 0x") + text);
                continue;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_providers[i].lpLogon = logon;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_errors.empty() ? S_OK : MAPI_W_ERRORS_RETURNED;
    });
}

HRESULT CSession::OpenAddressBook(ULONG_PTR ulUIParam, LPCIID lpInterface, ULONG ulFlags,
                                  LPADRBOOK* lppAdrBook) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppAdrBook)
            return MAPI_E_INVALID_PARAMETER;
        *lppAdrBook = nullptr;
        if (lpInterface && !(*lpInterface == IID_IAddrBook) && !(*lpInterface == IID_IUnknown))
            return MAPI_E_INTERFACE_NOT_SUPPORTED;
        if (ulFlags & MAPI_UNICODE)
            return MAPI_E_BAD_CHARWIDTH;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bLoggedOff)
                return MAPI_E_END_OF_SESSION;
        }
        (void)ulUIParam;
        return HrCreateAddressBook(this, lppAdrBook);
    });
}

HRESULT CSession::GetStatusTable(ULONG ulFlags, LPMAPITABLE* lppTable) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppTable)
            return MAPI_E_INVALID_PARAMETER;
        *lppTable = nullptr;
        if (ulFlags & MAPI_UNICODE)
            return MAPI_E_BAD_CHARWIDTH;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bLoggedOff || !m_lpStatusData)
            return MAPI_E_END_OF_SESSION;
        return m_lpStatusData->HrGetView(nullptr, nullptr, 0, lppTable);
    });
}

HRESULT CSession::Logoff(ULONG_PTR, ULONG, ULONG) {
    return mapi::Guarded([&]() -> HRESULT {
        std::vector<ProviderSlot> providers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bLoggedOff)
                return S_OK;
            m_bLoggedOff = true;
            providers.swap(m_providers);
            m_routes.clear();
        }
        for (auto slot = providers.rbegin(); slot != providers.rend(); ++slot) {
            if (slot->lpLogon) {
                slot->lpLogon->Logoff(0);
                slot->lpLogon->Release();
            }
            if (slot->pSupport)
                slot->pSupport->DetachSession();
            if (slot->lpProvider) {
                ULONG flags = 0;
                slot->lpProvider->Shutdown(&flags);
                slot->lpProvider->Release();
            }
            if (slot->pSupport)
                slot->pSupport->Release();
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

HRESULT CSession::GetABLogons(std::vector<LPABLOGON>* pLogons) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!pLogons)
            return MAPI_E_INVALID_PARAMETER;
        pLogons->clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bLoggedOff)
            return MAPI_E_END_OF_SESSION;
        for (const ProviderSlot& slot : m_providers) {
            if (!slot.lpLogon)
                continue;
            slot.lpLogon->AddRef();
            pLogons->push_back(slot.lpLogon);
        }
        return S_OK;
    });
}

HRESULT CSession::AddRoute(std::size_t nProvider, const MAPIUID& uid) {
    return mapi::Guarded([&]() -> HRESULT {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bLoggedOff)
            return MAPI_E_END_OF_SESSION;
        std::string bytes = UidBytes(uid);
        for (const Route& route : m_routes)
            if (route.uid == bytes)
                return route.nProvider == nProvider ? S_OK : MAPI_E_COLLISION;
        m_routes.push_back({bytes, nProvider});
        return S_OK;
    });
}

void CSession::RemoveRoutes(std::size_t nProvider) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes.erase(std::remove_if(m_routes.begin(), m_routes.end(),
                                  [&](const Route& route) { return route.nProvider == nProvider; }),
                   m_routes.end());
    if (m_lpStatusData) {
        SPropValue index{};
        index.ulPropTag = PR_ROWID;
        index.Value.l = static_cast<LONG>(nProvider);
        m_lpStatusData->HrDeleteRow(&index);
    }
}

HRESULT CSession::ModifyStatusRow(std::size_t nProvider, ULONG cValues, LPSPropValue lpColumnVals,
                                  ULONG ulFlags) {
    return mapi::Guarded([&]() -> HRESULT {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bLoggedOff || !m_lpStatusData)
            return MAPI_E_END_OF_SESSION;
        std::vector<SPropValue> values;
        SPropValue index{};
        index.ulPropTag = PR_ROWID;
        index.Value.l = static_cast<LONG>(nProvider);
        values.push_back(index);
        SPropValue uid{};
        std::string providerUid =
            nProvider < m_providers.size() ? m_providers[nProvider].providerUid : "";
        uid.ulPropTag = PR_PROVIDER_UID;
        uid.Value.bin.cb = static_cast<ULONG>(providerUid.size());
        uid.Value.bin.lpb = reinterpret_cast<LPBYTE>(providerUid.data());
        values.push_back(uid);

        LPSRow existing = nullptr;
        if ((ulFlags & STATUSROW_UPDATE) &&
            SUCCEEDED(m_lpStatusData->HrQueryRow(&index, &existing, nullptr))) {
            for (ULONG i = 0; i < existing->cValues; ++i) {
                ULONG tag = existing->lpProps[i].ulPropTag;
                if (tag == PR_ROWID || tag == PR_PROVIDER_UID)
                    continue;
                if (PpropFindProp(lpColumnVals, cValues, tag))
                    continue;
                values.push_back(existing->lpProps[i]);
            }
        }
        for (ULONG i = 0; i < cValues; ++i) {
            ULONG tag = lpColumnVals[i].ulPropTag;
            if (PROP_ID(tag) == PROP_ID(PR_ROWID) || PROP_ID(tag) == PROP_ID(PR_PROVIDER_UID))
                continue;
            values.push_back(lpColumnVals[i]);
        }
        SRow row{0, static_cast<ULONG>(values.size()), values.data()};
        HRESULT hr = m_lpStatusData->HrModifyRow(&row);
        if (existing) {
            MAPIFreeBuffer(existing->lpProps);
            MAPIFreeBuffer(existing);
        }
        return hr;
    });
}

HRESULT CSession::LogonForEntryID(ULONG cbEntryID, LPENTRYID lpEntryID, LPABLOGON* lppLogon) {
    return mapi::Guarded([&]() -> HRESULT {
        *lppLogon = nullptr;
        if (!lpEntryID || cbEntryID < 20)
            return MAPI_E_INVALID_ENTRYID;
        std::string uid(reinterpret_cast<const char*>(lpEntryID) + 4, 16);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bLoggedOff)
            return MAPI_E_END_OF_SESSION;
        for (const Route& route : m_routes) {
            if (route.uid != uid)
                continue;
            LPABLOGON logon = m_providers[route.nProvider].lpLogon;
            if (!logon)
                break;
            logon->AddRef();
            *lppLogon = logon;
            return S_OK;
        }
        return MAPI_E_UNKNOWN_ENTRYID;
    });
}

}  // namespace mapi

HRESULT MTLogonProfile(const std::string& strProfileDirectory, ULONG_PTR ulUIParam,
                       const std::string& strProfile, ULONG ulFlags,
                       mapi::CMAPISession** lppSession) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppSession)
            return MAPI_E_INVALID_PARAMETER;
        *lppSession = nullptr;
        if (ulFlags & MAPI_UNICODE)
            return MAPI_E_BAD_CHARWIDTH;
        mapi::ProfileStore store(strProfileDirectory);
        if (strProfile.empty())
            return MAPI_E_INVALID_PARAMETER;
        if (!store.Exists(strProfile))
            return MAPI_E_NOT_FOUND;
        auto* session = new (std::nothrow) mapi::CSession(store, strProfile);
        if (!session)
            return MAPI_E_NOT_ENOUGH_MEMORY;
        session->AddRef();
        HRESULT hr = session->LogonProviders(ulUIParam, ulFlags);
        if (FAILED(hr)) {
            session->Release();
            return hr;
        }
        *lppSession = session;
        return hr;
    });
}

HRESULT MAPILogonEx(ULONG_PTR ulUIParam, LPTSTR lpszProfileName, LPTSTR, ULONG ulFlags,
                    mapi::CMAPISession** lppSession) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppSession)
            return MAPI_E_INVALID_PARAMETER;
        *lppSession = nullptr;
        if (!lpszProfileName)
            return MAPI_E_INVALID_PARAMETER;
        return MTLogonProfile(mapi::ProfileStore::DefaultDirectory(), ulUIParam, lpszProfileName,
                              ulFlags, lppSession);
    });
}
