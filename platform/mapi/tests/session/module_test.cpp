// Module names: an absolute path or a bare name found in absolute folders;
// nothing is ever loaded relative to the working folder.
#include "mapi/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tempdir.h"

namespace {

using mapi::ProviderModule;

// A copy of the test provider under a name of its own in a fresh folder,
// with the working folder set to it for the length of the test.
class ModulePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        std::filesystem::create_directory(m_dir / "sub");
        std::filesystem::copy_file(MT_TEST_PROVIDER_PATH, m_dir / "libplanted.so");
        std::filesystem::copy_file(MT_TEST_PROVIDER_PATH, m_dir / "sub/libplanted.so");
        m_strPreviousFolder = std::filesystem::current_path().string();
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
        setenv("MT_MAPI_SERVICES", "/nonexistent/registry/services.inf", 1);
    }
    void TearDown() override {
        (void)!chdir(m_strPreviousFolder.c_str());
        unsetenv("MT_MAPI_MODULE_PATH");
        unsetenv("MT_MAPI_SERVICES");
    }
    // Whether the process has the object at `path` loaded.
    static bool IsLoaded(const std::string& path) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) {
            dlclose(handle);
        }
        return handle != nullptr;
    }

    mapitest::TempDir m_dir;
    std::string m_strPreviousFolder;
};

TEST_F(ModulePathTest, RelativePathsAreRefusedBeforeAnythingIsLoaded) {
    const std::string folderName = std::filesystem::path(m_dir.Path()).filename().string();
    for (const std::string& name : std::vector<std::string>{
             "./libplanted.so", "sub/libplanted.so", "../" + folderName + "/libplanted.so"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_EQ(ProviderModule::Load(name, &error), nullptr);
        EXPECT_NE(error.find("'" + name + "' is refused"), std::string::npos) << error;
    }
    EXPECT_FALSE(IsLoaded(m_dir / "libplanted.so"));
    EXPECT_FALSE(IsLoaded(m_dir / "sub/libplanted.so"));

    std::string error;
    auto module = ProviderModule::Load(m_dir / "sub/libplanted.so", &error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_EQ(module->Path(), m_dir / "sub/libplanted.so");
}

TEST_F(ModulePathTest, BareNamesAreSearchedInAbsoluteFoldersOnly) {
    setenv("MT_MAPI_MODULE_PATH", (".:sub::" + (m_dir / "sub")).c_str(), 1);
    testing::internal::CaptureStderr();
    std::vector<std::string> path = ProviderModule::SearchPath();
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(path, (std::vector<std::string>{m_dir / "sub", "/nonexistent/registry"}));
    EXPECT_NE(warnings.find("ignoring the relative folder '.' in MT_MAPI_MODULE_PATH"),
              std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("'sub'"), std::string::npos) << warnings;

    setenv("MT_MAPI_MODULE_PATH", ".", 1);
    setenv("MT_MAPI_SERVICES", "services.inf", 1);  // a relative registry names no folder
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ProviderModule::SearchPath().empty());
    std::string error;
    EXPECT_EQ(ProviderModule::Load("libplanted.so", &error), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(IsLoaded(m_dir / "libplanted.so"));

    setenv("MT_MAPI_MODULE_PATH", (m_dir / "sub").c_str(), 1);
    auto module = ProviderModule::Load("libplanted.so", &error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_EQ(module->Path(), m_dir / "sub/libplanted.so");
    EXPECT_FALSE(IsLoaded(m_dir / "libplanted.so"));
}

}  // namespace
