// A home for mtab processes: a profile store, a service registry, an
// engine configuration and XDG folders of their own, so that each test's
// programs see nothing of the user's or another test's configuration.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "testsupport/testsupport.h"

namespace mtabtest {

class MtabTest : public ::testing::Test {
protected:
    MtabTest();

    // Runs mtab with args, stdin fed from input.
    Outcome Mtab(const std::vector<std::string>& args, const std::string& input = {});
    // The same on a pseudo-terminal, with a dialogue of (prompt, typed).
    Outcome MtabOnTerminal(const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& dialogue);
    Launch LaunchOf(const std::vector<std::string>& args) const;

    // The registry names the test provider's service TESTAB.
    void UseTestProvider();

    std::string ProfilesDir() const { return m_home.File("profiles"); }
    std::string RegistryPath() const { return m_home.File("services.inf"); }

    testsupport::TempDir m_home;
    testsupport::EngineEnvironment m_engine;
    std::map<std::string, std::string> m_extraEnv;
};

}  // namespace mtabtest
