// The tests' temporary folder: made fresh, removed with its contents, and
// never an empty path when no folder can be made.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "testsupport/testsupport.h"

namespace {

TEST(TempDirTest, MakesAFolderRemovesItAndFailsLoudly) {
    std::string path;
    {
        testsupport::TempDir dir;
        path = dir.Path();
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(std::filesystem::is_directory(path));
        testsupport::WriteFile(dir / "file", "x");
        EXPECT_EQ(testsupport::ReadFile(dir.File("file")), "x");
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    testsupport::ScopedEnv nowhere("TMPDIR", "/nonexistent/mt-no-such-folder");
    EXPECT_THROW(testsupport::TempDir(), std::runtime_error);
}

}  // namespace
