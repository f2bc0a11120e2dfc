// Profile administration: profiles, their message services and providers,
// and the calls of each service's ServiceEntry.
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mapi/memory.h"
#include "mapi/module.h"
#include "mapi/profile.h"
#include "mapi/registry.h"
#include "mapi/table.h"
#include "propconv.h"
#include "sessionimpl.h"

namespace mapi {
namespace {

// Administers profiles kept in a ProfileStore: it creates, deletes and lists them, and adds,
// configures and removes their message services. A new service is looked up in the
// ServiceRegistry, turned into records with random UIDs and written to the profile, and only then
// is its entry point called; removal calls the entry point first and erases the records
// afterwards. CallServiceEntry is the common path into service modules and hands them a support
// object and, when a profile is named, a CProviderAdmin. Recorded failure text goes into one
// string per thread, which ProfileAdmin::LastError exposes.
thread_local std::string t_strAdminError;

// Hands back the code it was given, so a caller can record the text and leave with one return
// statement.
HRESULT AdminFail(HRESULT hr, const std::string& message) {
    t_strAdminError = message;
    return hr;
}

// Must run straight after the failed store call: LastError() is static and takes no argument
// naming a particular failure, so another store call in between could change what it reports.
HRESULT StoreFail(StoreStatus status) {
    t_strAdminError = ProfileStore::LastError();
    return HrFromStoreStatus(status);
}

// Gives eight digits with leading zeros; the HRESULT 0x8004010F becomes "0x8004010F". That is ten
// characters and a terminator, which fits the 16-byte buffer.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Fills a 16-byte UID from the kernel's random source. On failure *pUid is left untouched, and
// callers give up before anything is written to the profile.
bool RandomUid(std::string* pUid) {
    unsigned char bytes[16];
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal. If the first
    // call yields 10 bytes, the next one asks for 6 at offset 10; EINTR repeats the request with
    // filled unchanged.
    while (filled < sizeof bytes) {
        ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    // The explicit length matters because a random UID may contain zero bytes, at which a plain C
    // string assignment would stop.
    pUid->assign(reinterpret_cast<char*>(bytes), sizeof bytes);
    return true;
}

StoredProp TextProp(ULONG tag, const std::string& text) {
    StoredProp prop;
    prop.ulTag = tag;
    prop.strBytes = text;
    return prop;
}

// Borrows the bytes without copying them, so the string must outlive the SPropValue and must not
// be modified while it is in use. The const_cast only satisfies the field's type; the value is
// meant for reading.
SPropValue BinaryValue(ULONG tag, const std::string& bytes) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.bin.cb = static_cast<ULONG>(bytes.size());
    value.Value.bin.lpb = reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data()));
    return value;
}

// Borrows the text in the same way as BinaryValue. Passing a temporary string leaves a dangling
// pointer once the full expression ends.
SPropValue TextValue(ULONG tag, const std::string& text) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.lpszA = const_cast<char*>(text.c_str());
    return value;
}

SPropValue LongValue(ULONG tag, LONG number) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.l = number;
    return value;
}

// Prefers the name in the service's own profile section, so a name changed there wins over the one
// copied from the registry. Properties are keyed by id alone, so the type is checked too: tag
// 0x3001001E has id 0x3001 and type 0x001E (PT_STRING8). A missing section, a missing property or
// another type falls back to the record.
std::string ServiceDisplayName(const ProfileData& data, const ServiceRecord& service) {
    auto section = data.sections.find(service.uid);
    if (section != data.sections.end()) {
        auto name = section->second.find(PROP_ID(PR_DISPLAY_NAME));
        if (name != section->second.end() && PROP_TYPE(name->second.ulTag) == PT_STRING8) {
            return name->second.strBytes;
        }
    }
    return service.strDisplayName;
}

// The size, the leading count and the value array in GetProviderTable must all agree on 8. The
// values there are listed in this same order, so a new column needs a change in each place.
constexpr SizedSPropTagArray<8> kProviderColumns = {
    8,
    {PR_INSTANCE_KEY, PR_PROVIDER_UID, PR_SERVICE_UID, PR_DISPLAY_NAME, PR_PROVIDER_DISPLAY,
     PR_PROVIDER_DLL_NAME, PR_RESOURCE_TYPE, PR_ROWID}};

// Columns for GetMsgServiceTable, whose five-element value array follows the same order.
constexpr SizedSPropTagArray<5> kServiceColumns = {
    5, {PR_INSTANCE_KEY, PR_SERVICE_UID, PR_SERVICE_NAME, PR_DISPLAY_NAME, PR_ROWID}};

// IProviderAdmin over one message service of one profile.
class CProviderAdmin : public CObjectBase<IProviderAdmin> {
public:
    // Keeps its own store object, profile name and service UID instead of loaded profile data.
    // Each table request therefore reads the profile again and sees what has been saved since this
    // object was made.
    CProviderAdmin(ProfileStore store, std::string profile, std::string serviceUid)
        : m_store(std::move(store)),
          m_strProfile(std::move(profile)),
          m_serviceUid(std::move(serviceUid)) {}

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IProviderAdmin});
    }
    // Reports success with a null error structure, meaning that no further details are available;
    // callers must accept the null pointer.
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* lppMAPIError) override {
        if (!lppMAPIError) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppMAPIError = nullptr;
        return S_OK;
    }
    // Builds a table from one read of the profile, with a row for each provider of the service
    // that can be found. Errors are returned as codes only, without touching the thread's admin
    // error text.
    HRESULT GetProviderTable(ULONG ulFlags, LPMAPITABLE* lppTable) override {
        return mapi::Guarded([&]() -> HRESULT {
            if (!lppTable) {
                return MAPI_E_INVALID_PARAMETER;
            }
            *lppTable = nullptr;
            // The text columns are filled through lpszA, so a request for wide strings is refused
            // before any work is done.
            if (ulFlags & MAPI_UNICODE) {
                return MAPI_E_BAD_CHARWIDTH;
            }
            ProfileData data;
            StoreStatus status = m_store.Read(m_strProfile, &data);
            if (status != StoreStatus::Ok) {
                return HrFromStoreStatus(status);
            }
            // The service is looked up on each call because it may have been deleted since this
            // object was created. The pointer refers into data, which has to stay alive and
            // unchanged while the rows are built.
            const ServiceRecord* service = data.FindService(m_serviceUid);
            if (!service) {
                return MAPI_E_NOT_FOUND;
            }
            LPTABLEDATA table = nullptr;
            HRESULT hr = CreateTable(&IID_IMAPITableData, MAPIAllocateBuffer, MAPIAllocateMore,
                                     MAPIFreeBuffer, nullptr, TBLTYPE_DYNAMIC, PR_INSTANCE_KEY,
                                     kProviderColumns.get(), &table);
            if (FAILED(hr)) {
                return hr;
            }
            // Takes over the reference from CreateTable, so the early returns below release the
            // table as well.
            ComPtr<IMAPITableData> holder(table);
            LONG rowId = 0;
            for (const std::string& uid : service->providerUids) {
                const ProviderRecord* provider = data.FindProvider(uid);
                // A listed UID without a record is skipped and uses up no row number: with three
                // UIDs and the middle one missing, the rows get PR_ROWID 0 and 1.
                if (!provider) {
                    continue;
                }
                // The provider UID doubles as the instance key, the table's index column, by which
                // HrModifyRow tells rows apart. The values only point into the provider record, so
                // both must exist until HrModifyRow returns.
                SPropValue values[8] = {
                    BinaryValue(PR_INSTANCE_KEY, provider->uid),
                    BinaryValue(PR_PROVIDER_UID, provider->uid),
                    BinaryValue(PR_SERVICE_UID, provider->serviceUid),
                    TextValue(PR_DISPLAY_NAME, provider->strDisplayName),
                    TextValue(PR_PROVIDER_DISPLAY, provider->strProviderDisplay),
                    TextValue(PR_PROVIDER_DLL_NAME, provider->strDllName),
                    LongValue(PR_RESOURCE_TYPE, static_cast<LONG>(provider->ulResourceType)),
                    LongValue(PR_ROWID, rowId++),
                };
                SRow row{0, 8, values};
                if (hr = table->HrModifyRow(&row); FAILED(hr)) {
                    return hr;
                }
            }
            return table->HrGetView(nullptr, nullptr, 0, lppTable);
        });
    }
    HRESULT CreateProvider(LPTSTR, ULONG, LPSPropValue, ULONG_PTR, ULONG, MAPIUID*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT DeleteProvider(LPMAPIUID) override { return MAPI_E_NO_SUPPORT; }
    // The interface id only filters requests: null or one of the three listed ids is accepted, and
    // the result is an IProfSect in each case.
    HRESULT OpenProfileSection(LPMAPIUID lpUID, LPCIID lpInterface, ULONG ulFlags,
                               LPPROFSECT* lppProfSect) override {
        return mapi::Guarded([&]() -> HRESULT {
            if (!lppProfSect) {
                return MAPI_E_INVALID_PARAMETER;
            }
            *lppProfSect = nullptr;
            if (lpInterface && !(*lpInterface == IID_IProfSect) &&
                !(*lpInterface == IID_IMAPIProp) && !(*lpInterface == IID_IUnknown)) {
                return MAPI_E_INTERFACE_NOT_SUPPORTED;
            }
            if (ulFlags & MAPI_UNICODE) {
                return MAPI_E_BAD_CHARWIDTH;
            }
            // A null UID selects the section of the service itself, which is stored under the
            // service UID.
            MAPIUID uid = lpUID ? *lpUID : UidFromBytes(m_serviceUid);
            return HrOpenProfileSection(m_store, m_strProfile, uid, ulFlags, lppProfSect);
        });
    }

private:
    ProfileStore m_store;
    std::string m_strProfile;
    std::string m_serviceUid;
};

}  // namespace

// The reference is to the calling thread's own string, so failures on other threads do not show up
// here. A later recorded failure on this thread overwrites the text, so copy it if it must be
// kept. Success does not clear it; the HRESULT decides whether a call failed.
const std::string& ProfileAdmin::LastError() {
    return t_strAdminError;
}

// Only the path of the registry is kept. The registry is loaded again by each operation that needs
// it, so edits to it take effect without a new ProfileAdmin.
ProfileAdmin::ProfileAdmin()
    : m_store(ProfileStore::DefaultDirectory()),
      m_strRegistryPath(ServiceRegistry::DefaultPath()) {}

ProfileAdmin::ProfileAdmin(std::string strProfileDirectory, std::string strRegistryPath,
                           files::FileSystem* pFileSystem)
    : m_store(std::move(strProfileDirectory), pFileSystem),
      m_strRegistryPath(std::move(strRegistryPath)) {}

HRESULT ProfileAdmin::CreateProfile(const std::string& strProfile) {
    return mapi::Guarded([&]() -> HRESULT {
        StoreStatus status = m_store.Create(strProfile);
        return status == StoreStatus::Ok ? S_OK : StoreFail(status);
    });
}

HRESULT ProfileAdmin::DeleteProfile(const std::string& strProfile) {
    return mapi::Guarded([&]() -> HRESULT {
        ProfileData data;
        StoreStatus status = m_store.Read(strProfile, &data);
        if (status == StoreStatus::Ok) {
            // Services are notified while the profile still exists, since the support and admin
            // objects they receive work on its stored data. Their results are ignored, so a
            // missing module or a failing service cannot block the deletion.
            for (const ServiceRecord& service : data.services) {
                CallServiceEntry(strProfile, service, 0, 0, MSG_SERVICE_DELETE, 0, nullptr);
            }
        }
        // Runs even if the read failed, so a profile that cannot be read can still be deleted,
        // though its services are then not notified. Only this status decides the result.
        status = m_store.Delete(strProfile);
        return status == StoreStatus::Ok ? S_OK : StoreFail(status);
    });
}

std::vector<std::string> ProfileAdmin::ListProfiles() const {
    return m_store.List();
}

// Loads the service's module, finds its entry point and calls it with the given context. An empty
// strProfile means a call outside any profile, in which case the entry point gets a null provider
// admin. The method does not write the profile itself; changes come from the service, through the
// objects passed to it.
HRESULT ProfileAdmin::CallServiceEntry(const std::string& strProfile, const ServiceRecord& service,
                                       ULONG_PTR ulUIParam, ULONG ulFlags, ULONG ulContext,
                                       ULONG cValues, LPSPropValue lpProps) const {
    return mapi::Guarded([&]() -> HRESULT {
        std::string error;
        // Declared before the support, admin and allocator pointers so that it is destroyed after
        // them. The module thus stays referenced until those objects have been released.
        std::shared_ptr<ProviderModule> module = ProviderModule::Load(service.strDllName, &error);
        if (!module) {
            return AdminFail(MAPI_E_NOT_FOUND, error);
        }
        // A service registered without an entry name is called through the default
        // kServiceEntryName.
        auto entry = reinterpret_cast<LPMSGSERVICEENTRY>(module->Symbol(
            service.strEntryName.empty() ? kServiceEntryName : service.strEntryName.c_str(),
            &error));
        if (!entry) {
            return AdminFail(MAPI_E_NOT_FOUND, error);
        }

        SupportScope scope;
        scope.store = m_store;
        scope.strProfile = strProfile;
        scope.serviceUid = service.uid;
        ComPtr<CMAPISupportImpl> support(new (std::nothrow)
                                             CMAPISupportImpl(std::move(scope), nullptr, 0));
        if (!support) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        // Takes the reference that the ComPtr gives back at the end of the call; the provider
        // admin below gets its own in the same way before reset.
        support->AddRef();
        ComPtr<IProviderAdmin> admin;
        if (!strProfile.empty()) {
            auto* providerAdmin =
                new (std::nothrow) CProviderAdmin(m_store, strProfile, service.uid);
            if (!providerAdmin) {
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            providerAdmin->AddRef();
            admin.reset(providerAdmin);
        }
        // The allocator is lent for the call; the service does not release it.
        ComPtr<IMalloc> allocator(MAPIGetDefaultMalloc());
        LPMAPIERROR mapiError = nullptr;
        HRESULT hr = entry(module->Resources(), allocator.get(), support.get(), ulUIParam, ulFlags,
                           ulContext, cValues, lpProps, admin.get(), &mapiError);
        // The service's error structure is a MAPI buffer owned by the caller, so it is freed
        // whether the call failed or not. Its contents are not used; the text below is built from
        // the module name, context and code.
        if (mapiError) {
            MAPIFreeBuffer(mapiError);
        }
        if (FAILED(hr)) {
            // With ulContext 3 and hr 0x80004005 the text ends in "(context 3) failed with
            // 0x80004005".
            t_strAdminError = "ServiceEntry of '" + module->Name() + "' (context " +
                              std::to_string(ulContext) + ") failed with " + Hex(hr);
        }
        return hr;
    });
}

// Works in three steps: build the records from the registry, save them, then call the service with
// MSG_SERVICE_CREATE. If the call fails, the saved records are taken out again and the service's
// code is returned.
HRESULT ProfileAdmin::CreateMsgService(const std::string& strProfile, const std::string& strService,
                                       ULONG_PTR ulUIParam, ULONG ulFlags, MAPIUID* pUid) {
    return mapi::Guarded([&]() -> HRESULT {
        if (ulFlags & ~(SERVICE_UI_ALWAYS | SERVICE_UI_ALLOWED)) {
            return MAPI_E_UNKNOWN_FLAGS;
        }
        ServiceRegistry registry;
        std::string error;
        if (!registry.Load(m_strRegistryPath, &error)) {
            return AdminFail(MAPI_E_NOT_FOUND, error);
        }
        // Points into the local registry object, so the fields needed later are copied into the
        // service and provider records.
        const RegisteredService* registered = registry.Find(strService);
        if (!registered) {
            return AdminFail(
                MAPI_E_NOT_FOUND,
                "service '" + strService + "' is not in the registry '" + m_strRegistryPath + "'");
        }
        ServiceRecord service;
        if (!RandomUid(&service.uid)) {
            return AdminFail(MAPI_E_CALL_FAILED, "no random UID");
        }
        service.strName = registered->strName;
        service.strDisplayName = registered->strDisplayName;
        service.strDllName = registered->strDllName;
        service.strEntryName = registered->strEntryName;
        std::vector<ProviderRecord> providers;
        for (const RegisteredProvider& entry : registered->providers) {
            ProviderRecord provider;
            if (!RandomUid(&provider.uid)) {
                return AdminFail(MAPI_E_CALL_FAILED, "no random UID");
            }
            provider.serviceUid = service.uid;
            provider.strSection = entry.strSection;
            provider.strDllName = entry.strDllName;
            provider.ulResourceType = entry.ulResourceType;
            provider.strDisplayName = entry.strDisplayName;
            provider.strProviderDisplay = entry.strProviderDisplay;
            // Links the two records in both directions: the provider holds the service UID and the
            // service lists the provider UIDs. This must come before the std::move below, which
            // may leave provider.uid empty. The order of this list is also the order of rows in
            // the provider table and in ListProviders.
            service.providerUids.push_back(provider.uid);
            providers.push_back(std::move(provider));
        }
        // Saved before the entry point runs, because CProviderAdmin finds the service by reading
        // the store; without the record, GetProviderTable would answer MAPI_E_NOT_FOUND during the
        // create call.
        StoreStatus status = m_store.Modify(strProfile, [&](ProfileData& data) {
            data.services.push_back(service);
            for (const ProviderRecord& provider : providers) {
                data.providers.push_back(provider);
            }
            // Starts the service's own section under its UID. The display name placed here is the
            // one ServiceDisplayName looks for first.
            StoredSection& section = data.sections[service.uid];
            section[PROP_ID(PR_DISPLAY_NAME)] = TextProp(PR_DISPLAY_NAME, service.strDisplayName);
            section[PROP_ID(PR_SERVICE_NAME)] = TextProp(PR_SERVICE_NAME, service.strName);
            StoredProp uid;
            uid.ulTag = PR_SERVICE_UID;
            uid.strBytes = service.uid;
            section[PROP_ID(PR_SERVICE_UID)] = uid;
            return true;
        });
        if (status != StoreStatus::Ok) {
            return StoreFail(status);
        }

        HRESULT hr = CallServiceEntry(strProfile, service, ulUIParam, ulFlags, MSG_SERVICE_CREATE,
                                      0, nullptr);
        if (FAILED(hr)) {
            // Keeps the text of the original failure while the undo runs; it is put back
            // afterwards, so the caller learns why creation failed.
            std::string reason = t_strAdminError;
            StoreStatus undone = m_store.Modify(strProfile, [&](ProfileData& data) {
                // Matches by UID rather than by position, since the service has run in between and
                // the lists may have changed.
                std::erase_if(data.services,
                              [&](const ServiceRecord& s) { return s.uid == service.uid; });
                std::erase_if(data.providers,
                              [&](const ProviderRecord& p) { return p.serviceUid == service.uid; });
                data.sections.erase(service.uid);
                // No provider sections were created above, but the service may have added some
                // during its call. Erasing a UID that has no section does nothing.
                for (const std::string& uid : service.providerUids) {
                    data.sections.erase(uid);
                }
                return true;
            });
            // A failed undo adds to the text but does not replace the result: the caller still
            // gets the service's own code, and the message says that the service remains in the
            // profile.
            if (undone != StoreStatus::Ok) {
                reason += "; the service stays in profile '" + strProfile +
                          "' because it could not be removed: " + ProfileStore::LastError();
            }
            t_strAdminError = reason;
            return hr;
        }
        // The UID is optional for the caller and is written only once the service has accepted its
        // creation, so on failure *pUid keeps its old value.
        if (pUid) {
            *pUid = UidFromBytes(service.uid);
        }
        return hr;
    });
}

HRESULT ProfileAdmin::ConfigureMsgService(const std::string& strProfile, const MAPIUID& serviceUid,
                                          ULONG_PTR ulUIParam, ULONG ulFlags, ULONG cValues,
                                          LPSPropValue lpProps) {
    return mapi::Guarded([&]() -> HRESULT {
        // Zero values with any pointer is fine; a nonzero count needs an array, which is passed on
        // to the service as it is.
        if (cValues && !lpProps) {
            return MAPI_E_INVALID_PARAMETER;
        }
        // Accepts one flag more than CreateMsgService does: MSG_SERVICE_UI_READ_ONLY.
        if (ulFlags & ~(SERVICE_UI_ALWAYS | SERVICE_UI_ALLOWED | MSG_SERVICE_UI_READ_ONLY)) {
            return MAPI_E_UNKNOWN_FLAGS;
        }
        ProfileData data;
        StoreStatus status = m_store.Read(strProfile, &data);
        if (status != StoreStatus::Ok) {
            return StoreFail(status);
        }
        const ServiceRecord* service = data.FindService(UidBytes(serviceUid));
        if (!service) {
            return AdminFail(MAPI_E_NOT_FOUND, "no such service in profile '" + strProfile + "'");
        }
        return CallServiceEntry(strProfile, *service, ulUIParam, ulFlags, MSG_SERVICE_CONFIGURE,
                                cValues, lpProps);
    });
}

// Removes the service's record, its providers and their sections. The service is told first, while
// its data can still be read.
HRESULT ProfileAdmin::DeleteMsgService(const std::string& strProfile, const MAPIUID& serviceUid) {
    return mapi::Guarded([&]() -> HRESULT {
        ProfileData data;
        StoreStatus status = m_store.Read(strProfile, &data);
        if (status != StoreStatus::Ok) {
            return StoreFail(status);
        }
        const ServiceRecord* found = data.FindService(UidBytes(serviceUid));
        if (!found) {
            return AdminFail(MAPI_E_NOT_FOUND, "no such service in profile '" + strProfile + "'");
        }
        ServiceRecord service = *found;
        // The result is held back rather than acted on, so a service whose module is gone or which
        // reports an error can still be removed.
        HRESULT hr = CallServiceEntry(strProfile, service, 0, 0, MSG_SERVICE_DELETE, 0, nullptr);
        status = m_store.Modify(strProfile, [&](ProfileData& current) {
            std::erase_if(current.services,
                          [&](const ServiceRecord& s) { return s.uid == service.uid; });
            std::erase_if(current.providers,
                          [&](const ProviderRecord& p) { return p.serviceUid == service.uid; });
            current.sections.erase(service.uid);
            for (const std::string& uid : service.providerUids) {
                current.sections.erase(uid);
            }
            return true;
        });
        if (status != StoreStatus::Ok) {
            return StoreFail(status);
        }
        // A failure code here comes from the service, and its records have been erased all the
        // same. For example, if the entry point returns 0x80004005 and the store succeeds, the
        // caller gets 0x80004005 and the service is gone. A store failure above takes precedence,
        // and other success codes become S_OK.
        return FAILED(hr) ? hr : S_OK;
    });
}

// Calls a service known only from the registry, for steps that belong to no profile. The temporary
// record has an empty UID, and the empty profile name makes CallServiceEntry leave out the
// provider admin. Flags go to the service without the mask check used when creating or
// configuring.
HRESULT ProfileAdmin::CallRegisteredService(const std::string& strService, ULONG_PTR ulUIParam,
                                            ULONG ulFlags, ULONG ulContext) const {
    return mapi::Guarded([&]() -> HRESULT {
        ServiceRegistry registry;
        std::string error;
        if (!registry.Load(m_strRegistryPath, &error)) {
            return AdminFail(MAPI_E_NOT_FOUND, error);
        }
        const RegisteredService* registered = registry.Find(strService);
        if (!registered) {
            return AdminFail(MAPI_E_NOT_FOUND, "service '" + strService + "' is not registered");
        }
        ServiceRecord service;
        service.strName = registered->strName;
        service.strDllName = registered->strDllName;
        service.strEntryName = registered->strEntryName;
        return CallServiceEntry("", service, ulUIParam, ulFlags, ulContext, 0, nullptr);
    });
}

HRESULT ProfileAdmin::InstallMsgService(const std::string& strService, ULONG_PTR ulUIParam,
                                        ULONG ulFlags) {
    return CallRegisteredService(strService, ulUIParam, ulFlags, MSG_SERVICE_INSTALL);
}

HRESULT ProfileAdmin::UninstallMsgService(const std::string& strService, ULONG_PTR ulUIParam,
                                          ULONG ulFlags) {
    return CallRegisteredService(strService, ulUIParam, ulFlags, MSG_SERVICE_UNINSTALL);
}

HRESULT ProfileAdmin::ListServices(const std::string& strProfile,
                                   std::vector<ServiceInfo>* pServices) const {
    return mapi::Guarded([&]() -> HRESULT {
        if (!pServices) {
            return MAPI_E_INVALID_PARAMETER;
        }
        // Cleared before the read, so a failed call leaves an empty list and not the results of an
        // earlier one.
        pServices->clear();
        ProfileData data;
        StoreStatus status = m_store.Read(strProfile, &data);
        if (status != StoreStatus::Ok) {
            return StoreFail(status);
        }
        for (const ServiceRecord& service : data.services) {
            pServices->push_back(
                {UidFromBytes(service.uid), service.strName, ServiceDisplayName(data, service)});
        }
        return S_OK;
    });
}

// Walks the services in profile order and the providers in each service's own order. A provider
// record that no service lists does not appear, and a listed UID without a record is skipped.
HRESULT ProfileAdmin::ListProviders(const std::string& strProfile,
                                    std::vector<ProviderInfo>* pProviders) const {
    return mapi::Guarded([&]() -> HRESULT {
        if (!pProviders) {
            return MAPI_E_INVALID_PARAMETER;
        }
        pProviders->clear();
        ProfileData data;
        StoreStatus status = m_store.Read(strProfile, &data);
        if (status != StoreStatus::Ok) {
            return StoreFail(status);
        }
        for (const ServiceRecord& service : data.services) {
            for (const std::string& uid : service.providerUids) {
                if (const ProviderRecord* provider = data.FindProvider(uid)) {
                    pProviders->push_back(
                        {UidFromBytes(provider->uid), UidFromBytes(provider->serviceUid),
                         provider->strDisplayName, provider->strDllName, provider->ulResourceType});
                }
            }
        }
        return S_OK;
    });
}

// The rows come from one read of the profile and nothing here keeps hold of the table, so later
// changes to the profile do not appear in it. Callers ask for a new table to see them.
HRESULT ProfileAdmin::GetMsgServiceTable(const std::string& strProfile,
                                         LPMAPITABLE* lppTable) const {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppTable) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppTable = nullptr;
        ProfileData data;
        StoreStatus status = m_store.Read(strProfile, &data);
        if (status != StoreStatus::Ok) {
            return StoreFail(status);
        }
        LPTABLEDATA table = nullptr;
        HRESULT hr =
            CreateTable(&IID_IMAPITableData, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer,
                        nullptr, TBLTYPE_DYNAMIC, PR_INSTANCE_KEY, kServiceColumns.get(), &table);
        if (FAILED(hr)) {
            return hr;
        }
        ComPtr<IMAPITableData> holder(table);
        LONG rowId = 0;
        for (const ServiceRecord& service : data.services) {
            // Needs a named variable: ServiceDisplayName returns by value and TextValue keeps only
            // a pointer, so a temporary would be gone before HrModifyRow reads the row.
            std::string display = ServiceDisplayName(data, service);
            SPropValue values[5] = {
                BinaryValue(PR_INSTANCE_KEY, service.uid), BinaryValue(PR_SERVICE_UID, service.uid),
                TextValue(PR_SERVICE_NAME, service.strName), TextValue(PR_DISPLAY_NAME, display),
                LongValue(PR_ROWID, rowId++)};
            SRow row{0, 5, values};
            if (hr = table->HrModifyRow(&row); FAILED(hr)) {
                return hr;
            }
        }
        return table->HrGetView(nullptr, nullptr, 0, lppTable);
    });
}

HRESULT ProfileAdmin::AdminProviders(const std::string& strProfile, const MAPIUID& serviceUid,
                                     LPPROVIDERADMIN* lppProviderAdmin) const {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppProviderAdmin) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppProviderAdmin = nullptr;
        ProfileData data;
        StoreStatus status = m_store.Read(strProfile, &data);
        if (status != StoreStatus::Ok) {
            return StoreFail(status);
        }
        // Checks that the service exists now, so a wrong UID fails here and not at the first use
        // of the returned object.
        if (!data.FindService(UidBytes(serviceUid))) {
            return MAPI_E_NOT_FOUND;
        }
        auto* admin = new (std::nothrow) CProviderAdmin(m_store, strProfile, UidBytes(serviceUid));
        if (!admin) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        // This reference belongs to the caller, who must Release the object.
        admin->AddRef();
        *lppProviderAdmin = admin;
        return S_OK;
    });
}

// Opens a section directly by UID, without first looking for a service or provider record with
// that UID.
HRESULT ProfileAdmin::OpenProfileSection(const std::string& strProfile, const MAPIUID& uid,
                                         ULONG ulFlags, LPPROFSECT* lppProfSect) const {
    return mapi::Guarded([&]() -> HRESULT {
        return HrOpenProfileSection(m_store, strProfile, uid, ulFlags, lppProfSect);
    });
}

}  // namespace mapi
