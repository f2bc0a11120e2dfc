/*
 * Builds the private environment in which tests start mtab. The constructor makes the folders,
 * LaunchOf turns arguments into a Launch whose variables point into m_home and m_engine, and Mtab
 * and MtabOnTerminal hand that Launch to the process runners. The child learns of the service
 * registry through a path in its environment, so UseTestProvider has to write that file before the
 * run that needs it.
 */
#include "mtab_fixture.h"

#include <sys/stat.h>

namespace mtabtest {

MtabTest::MtabTest() {
    ::mkdir(m_home.File("config").c_str(), 0700);
    ::mkdir(ProfilesDir().c_str(), 0700);
}

Launch MtabTest::LaunchOf(const std::vector<std::string>& args) const {
    Launch launch;
    launch.args.push_back(MTAB_PATH);
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    launch.setEnv = {{"HOME", m_home.Path()},
                     {"XDG_CONFIG_HOME", m_home.File("config")},
                     {"XDG_CONFIG_DIRS", m_home.File("system")},
                     {"MT_MAPI_PROFILES", ProfilesDir()},
                     {"MT_MAPI_SERVICES", RegistryPath()},
                     {"MT_ENGINE_CONFIG", m_engine.ConfigPath()},
                     {"LC_ALL", "C.UTF-8"}};
    // Applied last, so a test's own value replaces the default of the same name.
    for (const auto& [name, value] : m_extraEnv) {
        launch.setEnv[name] = value;
    }
    // Keeps a developer's desktop session out: the --gui test depends on the child finding no
    // display.
    launch.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    return launch;
}

Outcome MtabTest::Mtab(const std::vector<std::string>& args, const std::string& input) {
    Launch launch = LaunchOf(args);
    launch.strInput = input;
    return RunProcess(launch);
}

Outcome MtabTest::MtabOnTerminal(const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::string>>& dialogue) {
    return RunOnTerminal(LaunchOf(args), dialogue);
}

void MtabTest::UseTestProvider() {
    testsupport::WriteFile(RegistryPath(),
                           "[Services]\nTESTAB=Test Address Book\n[TESTAB]\nProviders=TESTAB_AB\n"
                           "PR_SERVICE_DLL_NAME=" MT_TEST_PROVIDER_PATH
                           "\n[TESTAB_AB]\nPR_RESOURCE_TYPE=MAPI_AB_PROVIDER\n"
                           "PR_DISPLAY_NAME=Test Address Book\n");
}

}  // namespace mtabtest
