// The service registry: a plain-text file that names each message service
// the machine offers, the providers of each service, their resource type and
// the shared object to load. Profile administration reads it when a service
// is added to a profile; the profile then records what it needs, so a logon
// does not read the registry again except to find modules by name.
//
// The file is INI text:
//
//   [Services]
//   MTAB=Marrowby Tessaline            ; service key = display name
//
//   [MTAB]                             ; one section per service
//   Providers=MTAB_AB                  ; comma-separated provider sections
//   PR_SERVICE_DLL_NAME=libmtadbk.so   ; shared object exporting ServiceEntry
//   PR_SERVICE_ENTRY_NAME=ServiceEntry ; optional, this is the default
//
//   [MTAB_AB]                          ; one section per provider
//   PR_PROVIDER_DLL_NAME=libmtadbk.so  ; optional, defaults to the service's
//   PR_RESOURCE_TYPE=MAPI_AB_PROVIDER  ; or the number (35)
//   PR_DISPLAY_NAME=Marrowby Tessaline
//   PR_PROVIDER_DISPLAY=Marrowby Tessaline
//
// Module names without a '/' are looked up along the module search path
// (ProviderModule::SearchPath in mapi/module.h); absolute paths are used as
// they are; any other name is refused when the module is loaded.
//
// A ServiceRegistry is a value: load it, read it, drop it. Safe to read from
// several threads once loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mapi {

struct RegisteredProvider {
    std::string strSection;            // the provider's section name, e.g. "MTAB_AB"
    std::string strDllName;            // shared object to load
    std::uint32_t ulResourceType = 0;  // MAPI_AB_PROVIDER (35), ...
    std::string strDisplayName;
    std::string strProviderDisplay;
};

struct RegisteredService {
    std::string strName;         // the service key, e.g. "MTAB"
    std::string strDisplayName;  // from [Services]
    std::string strDllName;      // shared object exporting the entry point
    std::string strEntryName = "ServiceEntry";
    std::vector<RegisteredProvider> providers;
};

class ServiceRegistry {
public:
    // Reads the registry file. Returns false with a message naming the file
    // (and the line, for malformed text) in *pError when the file is missing,
    // unreadable or malformed; the registry is then left empty.
    [[nodiscard]] bool Load(const std::string& strPath, std::string* pError);

    // The registry file to use: $MT_MAPI_SERVICES if set, else
    // $XDG_CONFIG_HOME/marrowby/mapi/services.inf (XDG_CONFIG_HOME defaulting
    // to ~/.config), else the first existing marrowby/mapi/services.inf under
    // $XDG_CONFIG_DIRS (default /etc/xdg), else services.inf in the folder of
    // the subsystem's own shared object (an installed tree), else the first
    // of these. Never empty when HOME is set.
    static std::string DefaultPath();

    // The service with the key (case-insensitive, as INI keys are), or null.
    const RegisteredService* Find(const std::string& strName) const;
    const std::vector<RegisteredService>& Services() const { return m_services; }
    const std::string& Path() const { return m_strPath; }

private:
    bool LoadFile(const std::string& strPath, std::string* pError);

    std::string m_strPath;
    std::vector<RegisteredService> m_services;
};

}  // namespace mapi
