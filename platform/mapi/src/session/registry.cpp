/*
 * Reads the registry of message services from an ini file into a checked list, finds entries in it
 * by name, and works out which file to use when the caller names none. Load wraps LoadFile, which
 * first collects the whole file into nested maps, then resolves each name under [Services] to its
 * own section and the names in that section's Providers list to provider sections. A load yields
 * the complete list or an empty one: the first broken reference stops it with a message. Nothing
 * here locks, so a reload must not run beside a lookup.
 */
#include "mapi/registry.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "files/inifile.h"

namespace mapi {
namespace {

// Two keys are equal when neither sorts before the other, so [services] and [Services] share one
// map entry. Iteration is alphabetical as well, which puts the loaded services in name order, not
// file order.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

using Section = std::map<std::string, std::string, CaseLess>;
using Sections = std::map<std::string, Section, CaseLess>;

// A section comes into being with its first entry, so a bare heading later counts as absent.
// Repeated headings merge, and a repeated name keeps its last value.
int CollectEntry(void* user, const char* section, const char* name, const char* value) {
    auto* sections = static_cast<Sections*>(user);
    (*sections)[section][name] = value;
    return 1;
}

std::string Trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    // Blank text has to leave here, because substr would throw with a start of npos.
    if (first == std::string::npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Cuts at commas and drops blank items. For "AB, CD" the first pass takes positions 0 to 2 and
// gives "AB"; the second starts at 3, finds no comma, uses the size 6 as the end and trims " CD"
// to "CD"; start then becomes 7 and ends the loop.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        std::string item = Trim(text.substr(start, comma - start));
        if (!item.empty()) {
            items.push_back(item);
        }
        start = comma + 1;
    }
    return items;
}

// The result points into the section, so it is valid as long as that entry is. Null means an
// absent key, which differs from a key with an empty value.
const std::string* Lookup(const Section& section, const char* key) {
    auto it = section.find(key);
    return it == section.end() ? nullptr : &it->second;
}

// Takes a listed name in any case, or a number. Base 0 lets the prefix choose the notation, so
// "34", "0x22" and "042" all give 34. *pType is left alone on failure.
bool ParseResourceType(const std::string& text, std::uint32_t* pType) {
    static const std::pair<const char*, std::uint32_t> kNames[] = {
        {"MAPI_STORE_PROVIDER", 33},     {"MAPI_AB", 34},      {"MAPI_AB_PROVIDER", 35},
        {"MAPI_TRANSPORT_PROVIDER", 36}, {"MAPI_SPOOLER", 37}, {"MAPI_PROFILE_PROVIDER", 38},
    };
    for (const auto& [name, value] : kNames) {
        if (strcasecmp(text.c_str(), name) == 0) {
            *pType = value;
            return true;
        }
    }
    char* end = nullptr;
    // strtoul reports overflow through errno and does not reset it on success, so an old value
    // would look like an error.
    errno = 0;
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // Empty text needs its own test, since strtoul then stops on the terminator just as after a
    // full parse. The range test matters where unsigned long is 64 bits wide.
    if (text.empty() || errno != 0 || *end != '\0' || value > 0xFFFFFFFFul) {
        return false;
    }
    *pType = static_cast<std::uint32_t>(value);
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

// The barrier for exceptions: whatever LoadFile throws becomes false with an emptied list, so
// callers need to check the result alone.
bool ServiceRegistry::Load(const std::string& strPath, std::string* pError) {
    try {
        return LoadFile(strPath, pError);
    } catch (...) {
        m_services.clear();
        if (pError) {
            *pError = "service registry '" + strPath + "': out of memory";
        }
        return false;
    }
}

bool ServiceRegistry::LoadFile(const std::string& strPath, std::string* pError) {
    m_services.clear();
    m_strPath = strPath;
    // Every failure below goes through this, so services already added are dropped. m_strPath
    // keeps the path that was tried.
    auto fail = [&](const std::string& message) {
        m_services.clear();
        if (pError) {
            *pError = "service registry '" + strPath + "': " + message;
        }
        return false;
    };

    FILE* file = std::fopen(strPath.c_str(), "r");
    if (!file) {
        return fail(std::strerror(errno));
    }
    Sections sections;
    std::string reason;
    int line = files::ParseIniFile(file, CollectEntry, &sections, &reason);
    std::fclose(file);
    // A positive result is the number of the offending line, a negative one means that reading
    // failed.
    if (line > 0) {
        return fail(reason.empty() ? "malformed text at line " + std::to_string(line) : reason);
    }
    if (line < 0) {
        return fail("cannot be read");
    }

    auto services = sections.find("Services");
    if (services == sections.end()) {
        return fail("no [Services] section");
    }
    for (const auto& [key, display] : services->second) {
        auto found = sections.find(key);
        if (found == sections.end()) {
            return fail("service '" + key + "' has no section");
        }
        const Section& section = found->second;
        RegisteredService service;
        service.strName = key;
        service.strDisplayName = display;
        if (const std::string* dll = Lookup(section, "PR_SERVICE_DLL_NAME")) {
            service.strDllName = *dll;
        }
        if (const std::string* entry = Lookup(section, "PR_SERVICE_ENTRY_NAME")) {
            service.strEntryName = *entry;
        }
        const std::string* list = Lookup(section, "Providers");
        if (!list) {
            return fail("service '" + key + "' names no Providers");
        }
        for (const std::string& name : SplitList(*list)) {
            auto providerSection = sections.find(name);
            if (providerSection == sections.end()) {
                return fail("provider '" + name + "' of service '" + key + "' has no section");
            }
            const Section& values = providerSection->second;
            RegisteredProvider provider;
            provider.strSection = name;
            const std::string* dll = Lookup(values, "PR_PROVIDER_DLL_NAME");
            // A provider without its own library takes the service's as written in the file. The
            // service's fallback to its first provider comes after this loop, so if the service
            // names none, a second provider cannot inherit from the first and the load fails.
            provider.strDllName = dll ? *dll : service.strDllName;
            if (provider.strDllName.empty()) {
                return fail("provider '" + name + "' names no PR_PROVIDER_DLL_NAME");
            }
            const std::string* type = Lookup(values, "PR_RESOURCE_TYPE");
            if (!type || !ParseResourceType(*type, &provider.ulResourceType)) {
                return fail("provider '" + name + "' has no valid PR_RESOURCE_TYPE");
            }
            if (const std::string* text = Lookup(values, "PR_DISPLAY_NAME")) {
                provider.strDisplayName = *text;
            }
            if (const std::string* text = Lookup(values, "PR_PROVIDER_DISPLAY")) {
                provider.strProviderDisplay = *text;
            } else {
                provider.strProviderDisplay = provider.strDisplayName;
            }
            service.providers.push_back(std::move(provider));
        }
        // Catches a list that is present but holds nothing except commas and blanks. It also
        // guarantees that front() below has an element.
        if (service.providers.empty()) {
            return fail("service '" + key + "' names no Providers");
        }
        if (service.strDllName.empty()) {
            service.strDllName = service.providers.front().strDllName;
        }
        m_services.push_back(std::move(service));
    }
    return true;
}

namespace {

// The folder of the shared object this code is in, "" when unknown.
std::string FolderOfThisLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&FolderOfThisLibrary), &info) == 0 || !info.dli_fname) {
        return {};
    }
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// Tries the sources from most to least specific. The path from MT_MAPI_SERVICES is returned
// without a check that it exists, so a wrong setting shows up as a load error and does not fall
// through to another file.
std::string ServiceRegistry::DefaultPath() {
    if (const char* path = std::getenv("MT_MAPI_SERVICES"); path && *path) {
        return path;
    }
    std::string home;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        home = config;
    } else if (const char* user = std::getenv("HOME"); user && *user) {
        home = std::string(user) + "/.config";
    }
    std::string userPath = home.empty() ? std::string() : home + "/marrowby/mapi/services.inf";
    if (!userPath.empty() && FileExists(userPath)) {
        return userPath;
    }
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t colon = list.find(':', start);
        if (colon == std::string::npos) {
            colon = list.size();
        }
        std::string dir = list.substr(start, colon - start);
        if (!dir.empty() && FileExists(dir + "/marrowby/mapi/services.inf")) {
            return dir + "/marrowby/mapi/services.inf";
        }
        start = colon + 1;
    }
    // An installed tree keeps its registry beside the subsystem's library.
    if (std::string folder = FolderOfThisLibrary(); !folder.empty()) {
        if (FileExists(folder + "/services.inf")) {
            return folder + "/services.inf";
        }
    }
    // No candidate exists. The per-user path is still returned, so that a failing Load names it;
    // it is empty when neither XDG_CONFIG_HOME nor HOME is set.
    return userPath;
}

// The pointer leads into m_services and dangles after the next Load.
const RegisteredService* ServiceRegistry::Find(const std::string& strName) const {
    for (const RegisteredService& service : m_services) {
        if (strcasecmp(service.strName.c_str(), strName.c_str()) == 0) {
            return &service;
        }
    }
    return nullptr;
}

}  // namespace mapi
