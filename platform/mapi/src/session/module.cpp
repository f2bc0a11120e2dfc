/*
 * Finds provider modules, loads them as shared libraries and looks up their entry points. Load
 * wraps LoadModule, which settles the path, using SearchPath for bare file names, and then opens
 * the library. The resulting ProviderModule owns the library handle and closes it when the last
 * shared pointer goes. The loader calls and the error text read after them share g_loaderMutex, so
 * that one thread does not pick up another's message.
 */
#include "mapi/module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "mapi/registry.h"

namespace mapi {
namespace {

// dlerror() is process-wide state; keep opening and reading it together.
std::mutex g_loaderMutex;

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Call with g_loaderMutex held and only once per failure, since reading dlerror() also clears it.
std::string LoaderMessage() {
    const char* message = dlerror();
    return message ? message : "unknown loader error";
}

}  // namespace

// Folders from the environment come first, in their order, then the folder of the service
// registry; LoadModule takes the first match.
std::vector<std::string> ProviderModule::SearchPath() {
    std::vector<std::string> dirs;
    if (const char* list = std::getenv("MT_MAPI_MODULE_PATH"); list && *list) {
        std::string text = list;
        std::size_t start = 0;
        // Empty pieces are skipped: "/a::/b" gives /a and /b. Moving start past the end ends the
        // loop after the last piece.
        while (start <= text.size()) {
            std::size_t colon = text.find(':', start);
            if (colon == std::string::npos) {
                colon = text.size();
            }
            std::string dir = text.substr(start, colon - start);
            start = colon + 1;
            if (dir.empty()) {
                continue;
            }
            // A relative folder would load whatever the working folder holds.
            if (dir[0] != '/') {
                std::fprintf(stderr,
                             "mapi: ignoring the relative folder '%s' in MT_MAPI_MODULE_PATH\n",
                             dir.c_str());
                continue;
            }
            dirs.push_back(dir);
        }
    }
    std::string registry = ServiceRegistry::DefaultPath();
    std::size_t slash = registry.rfind('/');
    if (!registry.empty() && registry[0] == '/') {
        dirs.push_back(slash == 0 ? "/" : registry.substr(0, slash));
    }
    return dirs;
}

std::shared_ptr<ProviderModule> ProviderModule::Load(const std::string& strName,
                                                     std::string* pError) {
    try {
        return LoadModule(strName, pError);
    } catch (...) {
        if (pError) {
            *pError = "cannot load module '" + strName + "': out of memory";
        }
        return nullptr;
    }
}

std::shared_ptr<ProviderModule> ProviderModule::LoadModule(const std::string& strName,
                                                           std::string* pError) {
    if (strName.empty()) {
        if (pError) {
            *pError = "no module name given";
        }
        return nullptr;
    }
    // A bare name found in no search folder stays as it is, and dlopen then applies its own search
    // rules.
    std::string path = strName;
    if (strName.find('/') != std::string::npos && strName[0] != '/') {
        if (pError) {
            *pError = "module '" + strName +
                      "' is refused: a module is named by an absolute path or a bare file name";
        }
        return nullptr;
    }
    if (strName.find('/') == std::string::npos) {
        for (const std::string& dir : SearchPath()) {
            std::string candidate = dir + "/" + strName;
            if (IsFile(candidate)) {
                path = candidate;
                break;
            }
        }
    }

    std::lock_guard<std::mutex> lock(g_loaderMutex);
    dlerror();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call, and RTLD_LOCAL
    // keeps the module's symbols from serving libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (pError) {
            *pError = "cannot load module '" + strName + "': " + LoaderMessage();
        }
        return nullptr;
    }
    std::shared_ptr<ProviderModule> module(new ProviderModule);
    module->m_strName = strName;
    module->m_strPath = path;
    module->m_hModule = handle;
    dlerror();
    // The resource symbol is optional. Its function runs with g_loaderMutex held, so it must not
    // call Load or Symbol, which would wait on the same lock.
    if (void* symbol = dlsym(handle, res::kModuleResourcesSymbol)) {
        auto resources = reinterpret_cast<res::ModuleResourcesFunction>(symbol);
        module->m_pResources = resources();
    }
    return module;
}

// Pointers got from Symbol are invalid after this, so their users must keep the module alive.
ProviderModule::~ProviderModule() {
    if (m_hModule) {
        std::lock_guard<std::mutex> lock(g_loaderMutex);
        dlclose(m_hModule);
    }
}

void* ProviderModule::Symbol(const char* pszName, std::string* pError) const {
    std::lock_guard<std::mutex> lock(g_loaderMutex);
    dlerror();
    void* symbol = dlsym(m_hModule, pszName);
    if (!symbol && pError) {
        *pError = "module '" + m_strName + "' lacks the entry point '" + pszName +
                  "': " + LoaderMessage();
    }
    return symbol;
}

}  // namespace mapi
