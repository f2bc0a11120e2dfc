// Profile sections and profile administration over the profile store
// (mapi/profilestore.h) and the service registry (mapi/registry.h).
//
// A profile holds message services; adding a service copies its providers
// from the registry and gives the service and each provider a new UID,
// which is also the UID of its profile section. Sections are not
// transacted: SetProps and DeleteProps persist at once, SaveChanges succeeds
// and adds nothing. Secure properties (0x67F0 to 0x67FF) are answered for
// explicit tags only, never in GetProps with a null tag array nor in
// GetPropList, and are kept in the profile's private file.
//
// ProfileAdmin is a handle over one store and one registry file; it keeps
// no state between calls and may be used from several threads. Each of its
// calls that runs a service's ServiceEntry loads the service's module for
// the call and unloads it afterwards.
#pragma once

#include <string>
#include <vector>

#include "mapi/interfaces.h"
#include "mapi/profilestore.h"

// Opens the section with the UID of the profile in the store. ulFlags:
// MAPI_MODIFY for a writable section (SetProps otherwise answers
// MAPI_E_NO_ACCESS); MAPI_DEFERRED_ERRORS is accepted; any other flag gives
// MAPI_E_UNKNOWN_FLAGS. The section need not exist yet: it comes into being
// with its first property. MAPI_E_NOT_FOUND when the profile does not
// exist. *lppProfSect carries one reference.
HRESULT HrOpenProfileSection(const mapi::ProfileStore& store, const std::string& strProfile,
                             const MAPIUID& uid, ULONG ulFlags, LPPROFSECT* lppProfSect);

// What HrSetOnePropIfAbsent answers when the section holds a value of
// another type under the identifier asked for. This subsystem's own code.
inline constexpr HRESULT MAPI_E_PROFILE_TYPE_CONFLICT = mapi_detail::Code(0x8004031F);

// Stores lpProp in the section only when the section holds no value with
// its property identifier, under the profile store's lock, so that of two
// concurrent callers one wins and both learn the same value. On S_OK
// *lppStanding (when not null) receives the value that now stands, in one
// MAPIAllocateBuffer block the caller frees; it always has lpProp's type.
// It agrees with GetProps on presence: a section holds one value per
// identifier whatever its type, and a caller that asked for a tag never
// receives another type under it, so when the identifier holds a value of
// another type nothing changes and the answer is
// MAPI_E_PROFILE_TYPE_CONFLICT (*lppStanding null), which a caller can
// refuse. Works on sections of this subsystem; another IProfSect gets a
// GetProps-then-SetProps without the guarantee of one winner.
// MAPI_E_NO_ACCESS on a section opened without MAPI_MODIFY.
MAPI_EXPORT HRESULT HrSetOnePropIfAbsent(LPPROFSECT lpSection, LPSPropValue lpProp,
                                         LPSPropValue* lppStanding);

namespace mapi {

struct ServiceInfo {
    MAPIUID uid;
    std::string strName;         // the registry key
    std::string strDisplayName;  // the service section's PR_DISPLAY_NAME
};

struct ProviderInfo {
    MAPIUID uid;
    MAPIUID serviceUid;
    std::string strDisplayName;
    std::string strDllName;
    ULONG ulResourceType = 0;
};

class ProfileAdmin {
public:
    // The default store and registry (ProfileStore::DefaultDirectory,
    // ServiceRegistry::DefaultPath).
    ProfileAdmin();
    // pFileSystem as for ProfileStore: null means the real one.
    ProfileAdmin(std::string strProfileDirectory, std::string strRegistryPath,
                 files::FileSystem* pFileSystem = nullptr);

    // MAPI_E_COLLISION when the profile exists, MAPI_E_INVALID_PARAMETER
    // for an empty name, MAPI_E_NOT_FOUND when DeleteProfile finds none.
    // Deleting a profile calls each service's ServiceEntry with
    // MSG_SERVICE_DELETE first; their errors do not stop the deletion.
    HRESULT CreateProfile(const std::string& strProfile);
    HRESULT DeleteProfile(const std::string& strProfile);
    std::vector<std::string> ListProfiles() const;

    // Adds the registry's service strService to the profile and calls its
    // ServiceEntry with MSG_SERVICE_CREATE and ulFlags (SERVICE_UI_ALWAYS,
    // SERVICE_UI_ALLOWED). When the entry point fails, the service is
    // removed again and its error returned. *pUid (when not null) receives
    // the new service's UID. MAPI_E_NOT_FOUND for an unknown service or
    // profile; a registry or module that cannot be read gives
    // MAPI_E_NOT_FOUND or MAPI_E_CALL_FAILED with LastError() saying why.
    HRESULT CreateMsgService(const std::string& strProfile, const std::string& strService,
                             ULONG_PTR ulUIParam, ULONG ulFlags, MAPIUID* pUid);
    // Calls the service's ServiceEntry with MSG_SERVICE_CONFIGURE, ulFlags
    // and the given values (cValues may be 0); with neither UI flag this is
    // the configuration without user interface.
    HRESULT ConfigureMsgService(const std::string& strProfile, const MAPIUID& serviceUid,
                                ULONG_PTR ulUIParam, ULONG ulFlags, ULONG cValues,
                                LPSPropValue lpProps);
    // Calls ServiceEntry with MSG_SERVICE_DELETE, then removes the service,
    // its providers and their sections (also when the entry point fails).
    HRESULT DeleteMsgService(const std::string& strProfile, const MAPIUID& serviceUid);
    // Run the service's ServiceEntry with MSG_SERVICE_INSTALL or
    // MSG_SERVICE_UNINSTALL, outside any profile (no provider
    // administration object is given; a support object is).
    HRESULT InstallMsgService(const std::string& strService, ULONG_PTR ulUIParam, ULONG ulFlags);
    HRESULT UninstallMsgService(const std::string& strService, ULONG_PTR ulUIParam, ULONG ulFlags);

    HRESULT ListServices(const std::string& strProfile, std::vector<ServiceInfo>* pServices) const;
    HRESULT ListProviders(const std::string& strProfile,
                          std::vector<ProviderInfo>* pProviders) const;

    // A table of the profile's services: PR_SERVICE_UID, PR_SERVICE_NAME,
    // PR_DISPLAY_NAME, PR_INSTANCE_KEY, PR_ROWID.
    HRESULT GetMsgServiceTable(const std::string& strProfile, LPMAPITABLE* lppTable) const;

    // The provider administration of one service (what ServiceEntry gets).
    HRESULT AdminProviders(const std::string& strProfile, const MAPIUID& serviceUid,
                           LPPROVIDERADMIN* lppProviderAdmin) const;

    // Opens a section of the profile by UID (see HrOpenProfileSection).
    HRESULT OpenProfileSection(const std::string& strProfile, const MAPIUID& uid, ULONG ulFlags,
                               LPPROFSECT* lppProfSect) const;

    // What went wrong in the last failing call on this thread, naming the
    // file, module or entry point.
    static const std::string& LastError();

    const ProfileStore& Store() const { return m_store; }
    const std::string& RegistryPath() const { return m_strRegistryPath; }

private:
    HRESULT CallServiceEntry(const std::string& strProfile, const ServiceRecord& service,
                             ULONG_PTR ulUIParam, ULONG ulFlags, ULONG ulContext, ULONG cValues,
                             LPSPropValue lpProps) const;
    // Calls the ServiceEntry of a service named in the registry, outside
    // any profile, with the context given (install or uninstall).
    HRESULT CallRegisteredService(const std::string& strService, ULONG_PTR ulUIParam, ULONG ulFlags,
                                  ULONG ulContext) const;

    ProfileStore m_store;
    std::string m_strRegistryPath;
};

// Maps a profile-store status to MAPI's code, keeping the store's message
// as LastError().
HRESULT HrFromStoreStatus(StoreStatus status);

}  // namespace mapi
