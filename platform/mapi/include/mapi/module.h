// Loading provider and service modules (shared objects) by name.
//
// A module is named by an absolute path, opened as it is, or by a bare file
// name, looked for in each absolute folder of $MT_MAPI_MODULE_PATH
// (colon-separated; relative folders are ignored with a warning on standard
// error), then in the folder of the service registry file when that is
// absolute, and finally handed to the dynamic loader's own search (rpath,
// LD_LIBRARY_PATH, system folders). Any other name ("./x.so", "../x.so",
// "lib/x.so") is refused before anything is loaded, so that no module is
// found relative to the working folder.
//
// A ProviderModule owns one dlopen reference; destroying it closes that
// reference. The module's resources, when it exports MTModuleResources, are
// the "module instance handle" given to its entry points. Safe to share
// between threads once loaded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "resources/resources.h"

namespace mapi {

class ProviderModule {
public:
    ~ProviderModule();
    ProviderModule(const ProviderModule&) = delete;
    ProviderModule& operator=(const ProviderModule&) = delete;

    // Opens the module. On failure (a refused name, or one the loader cannot
    // open) returns null and sets *pError to a message naming the module and
    // giving the reason or the loader's own text.
    [[nodiscard]] static std::shared_ptr<ProviderModule> Load(const std::string& strName,
                                                              std::string* pError);

    // The absolute folders searched for a bare name, in order (see above).
    static std::vector<std::string> SearchPath();

    // The exported symbol, or null (*pError then names the module and the
    // symbol).
    [[nodiscard]] void* Symbol(const char* pszName, std::string* pError) const;

    // The module's resource table (its instance handle), or null when it
    // exports none.
    const res::ResourceModule* Resources() const { return m_pResources; }

    const std::string& Name() const { return m_strName; }
    const std::string& Path() const { return m_strPath; }

private:
    ProviderModule() = default;
    static std::shared_ptr<ProviderModule> LoadModule(const std::string& strName,
                                                      std::string* pError);

    std::string m_strName;
    std::string m_strPath;
    void* m_hModule = nullptr;
    const res::ResourceModule* m_pResources = nullptr;
};

}  // namespace mapi
