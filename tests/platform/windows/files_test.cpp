#include "platform/windows/files.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/utf8_path.hpp"
#include "platform/windows/scoped_variable.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform::windows_edition {
namespace {

namespace fs = std::filesystem;

TEST(Win32Files, ExecutablePathIsThisProgram) {
    auto path = Win32Files().executable_path();
    ASSERT_TRUE(path.has_value()) << path.error().text();
    EXPECT_TRUE(path->is_absolute());
    EXPECT_EQ(path->filename(), "nimbo_platform_tests.exe");
    EXPECT_TRUE(fs::is_regular_file(*path));
}

TEST(Win32Files, TempDirFollowsTheUsersTemporaryFolderWithoutTheClosingSeparator) {
    testing::TempDir dir;
    const fs::path chosen = dir.path() / base::utf8_path("тимчасові файли");
    fs::create_directories(chosen);
    const ScopedVariable tmp(L"TMP", chosen.native() + L"\\");
    const fs::path temp = Win32Files().temp_dir();
    EXPECT_EQ(temp.native(), chosen.native());
    EXPECT_TRUE(fs::is_directory(temp));
}

}  // namespace
}  // namespace nimbo::platform::windows_edition
