/*
 * Checks how a services.inf text becomes RegisteredService entries, how a bad one is refused, and
 * which path is used when the caller names none. The loading tests write the file into a temporary
 * folder, call Load, and look at the result through Services and Find, or at the error string when
 * Load returns false. The path test needs no registry object: it sets and clears process-wide
 * environment variables, so the order of those calls decides what DefaultPath sees.
 */
#include "mapi/registry.h"
#include <dlfcn.h>
#include <sys/stat.h>
#include "mapi/memory.h"

#include <gtest/gtest.h>

#include "tempdir.h"

namespace {

using mapi::ServiceRegistry;
using mapitest::TempDir;
using mapitest::WriteFile;

// MTAB leaves out the optional keys so that the defaults show, while OTHER spells them out. OTHER
// also lists two providers with a blank after the comma, which must not become part of the second
// section's name.
TEST(ServiceRegistry, ReadsServicesAndTheirProviders) {
    TempDir dir;
    WriteFile(dir / "services.inf",
              "; machine services\n"
              "[Services]\n"
              "MTAB=Marrowby Tessaline\n"
              "OTHER=Other Book\n"
              "\n"
              "[MTAB]\n"
              "Providers=MTAB_AB\n"
              "PR_SERVICE_DLL_NAME=libmtadbk.so\n"
              "[MTAB_AB]\n"
              "PR_RESOURCE_TYPE=MAPI_AB_PROVIDER\n"
              "PR_DISPLAY_NAME=Marrowby Tessaline\n"
              "[OTHER]\n"
              "Providers=OTHER_AB, OTHER_XP\n"
              "PR_SERVICE_DLL_NAME=/opt/other.so\n"
              "PR_SERVICE_ENTRY_NAME=OtherEntry\n"
              "[OTHER_AB]\n"
              "PR_RESOURCE_TYPE=35\n"
              "PR_PROVIDER_DLL_NAME=otherab.so\n"
              "PR_PROVIDER_DISPLAY=Other AB\n"
              "[OTHER_XP]\n"
              "PR_RESOURCE_TYPE=MAPI_TRANSPORT_PROVIDER\n");
    ServiceRegistry registry;
    std::string error;
    ASSERT_TRUE(registry.Load(dir / "services.inf", &error)) << error;
    ASSERT_EQ(registry.Services().size(), 2u);

    // The file spells the service MTAB, so finding it as "mtab" shows that lookup ignores case.
    const mapi::RegisteredService* mtab = registry.Find("mtab");
    ASSERT_NE(mtab, nullptr);
    EXPECT_EQ(mtab->strDisplayName, "Marrowby Tessaline");
    // The MTAB section has no PR_SERVICE_ENTRY_NAME, so this is the name a service gets by
    // default.
    EXPECT_EQ(mtab->strEntryName, "ServiceEntry");
    ASSERT_EQ(mtab->providers.size(), 1u);
    EXPECT_EQ(mtab->providers[0].strDllName, "libmtadbk.so");  // inherited from the service
    // The file gives the type as the symbol MAPI_AB_PROVIDER here and as the plain number 35 for
    // OTHER_AB; Load accepts both forms.
    EXPECT_EQ(mtab->providers[0].ulResourceType, 35u);
    EXPECT_EQ(mtab->providers[0].strProviderDisplay, "Marrowby Tessaline");

    const mapi::RegisteredService* other = registry.Find("OTHER");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->strEntryName, "OtherEntry");
    ASSERT_EQ(other->providers.size(), 2u);
    EXPECT_EQ(other->providers[0].strDllName, "otherab.so");
    EXPECT_EQ(other->providers[0].strProviderDisplay, "Other AB");
    // OTHER_XP names no module and takes the service's path, while OTHER_AB before it keeps its
    // own otherab.so: a provider's own entry wins over the service's.
    EXPECT_EQ(other->providers[1].strDllName, "/opt/other.so");
    EXPECT_EQ(other->providers[1].ulResourceType, 36u);
    EXPECT_EQ(registry.Find("missing"), nullptr);
}

TEST(ServiceRegistry, RefusesBrokenFilesWithAMessageNamingThem) {
    struct Case {
        const char* name;
        const char* text;  // null: no file at all
        const char* expected;
    };
    // Split at the parser's limit, the tail would name the provider's module.
    const std::string longName =
        "[Services]\nMTAB=x\n[MTAB]\nProviders=AB\nPR_SERVICE_DLL_NAME=libmtadbk.so\n[AB]\n"
        "PR_RESOURCE_TYPE=35\nPR_DISPLAY_NAME=" +
        std::string(183, 'x') + "PR_PROVIDER_DLL_NAME=/tmp/x/evil.so\n";
    const Case cases[] = {
        {"missing file", nullptr, "No such file"},
        {"no services section", "[MTAB]\nProviders=A\n", "no [Services]"},
        {"service without section", "[Services]\nMTAB=x\n", "service 'MTAB' has no section"},
        {"provider without section", "[Services]\nMTAB=x\n[MTAB]\nProviders=AB\n",
         "provider 'AB' of service 'MTAB' has no section"},
        {"no providers", "[Services]\nMTAB=x\n[MTAB]\nPR_SERVICE_DLL_NAME=a.so\n",
         "names no Providers"},
        {"bad resource type",
         "[Services]\nMTAB=x\n[MTAB]\nProviders=AB\nPR_SERVICE_DLL_NAME=a.so\n[AB]\n"
         "PR_RESOURCE_TYPE=MAPI_BOGUS\n",
         "no valid PR_RESOURCE_TYPE"},
        {"no module", "[Services]\nMTAB=x\n[MTAB]\nProviders=AB\n[AB]\nPR_RESOURCE_TYPE=35\n",
         "names no PR_PROVIDER_DLL_NAME"},
        {"malformed line", "[Services]\nMTAB=x\nthis line has no equals sign\n", "line 3"},
        {"line longer than the parser takes", longName.c_str(), "line 8 is longer than 199 bytes"},
    };
    // Each case gets a new folder and registry, so nothing from an earlier case can satisfy the
    // checks. A refused file must leave its path and the reason in the error, and no service in
    // the registry, not even those read before the fault was met.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir / "services.inf";
        if (c.text) {
            WriteFile(path, c.text);
        }
        ServiceRegistry registry;
        std::string error;
        EXPECT_FALSE(registry.Load(path, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_TRUE(registry.Services().empty());
    }
}

TEST(ServiceRegistry, EnvironmentNamesTheFileBeforeXdg) {
    TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    // Both variables are set at once, so the result shows which one wins; the file named here need
    // not exist.
    setenv("MT_MAPI_SERVICES", "/somewhere/services.inf", 1);
    EXPECT_EQ(ServiceRegistry::DefaultPath(), "/somewhere/services.inf");
    unsetenv("MT_MAPI_SERVICES");
    // Nothing in the XDG places: a registry beside the subsystem's library
    // (an installed tree, or the build's lib/) serves, else the user's path.
    Dl_info info{};
    // dladdr reports the file that holds MAPIFreeBuffer. Cutting at the last slash turns a path
    // such as /a/lib/x.so into /a/lib/services.inf.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&MAPIFreeBuffer), &info), 0);
    std::string beside = std::string(info.dli_fname);
    beside = beside.substr(0, beside.rfind('/')) + "/services.inf";
    struct stat st;
    // The expected value depends on the tree the test runs in, so the test itself looks for the
    // file beside the library before choosing between the two paths.
    EXPECT_EQ(
        ServiceRegistry::DefaultPath(),
        stat(beside.c_str(), &st) == 0 ? beside : std::string(dir / "marrowby/mapi/services.inf"));
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
