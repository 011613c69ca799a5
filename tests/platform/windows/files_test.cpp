#include "platform/windows/files.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/utf8_path.hpp"
#include "platform/windows/scoped_variable.hpp"
#include "platform/windows/wide.hpp"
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

TEST(Win32Files, WorkDirIsMadeInTheUsersLocalDataFolder) {
    testing::TempDir dir;
    const fs::path local = dir.path() / base::utf8_path("локальні дані");
    fs::create_directories(local);
    const ScopedVariable variable(L"LOCALAPPDATA", local.native());
    for (int time = 0; time < 2; ++time) {  // made, then found
        auto folder = Win32Files().work_dir();
        ASSERT_TRUE(folder) << folder.error().text();
        EXPECT_EQ(folder->native(), (local / L"com.nimborp.launcher").native());
        EXPECT_TRUE(fs::is_directory(*folder));
    }
}

TEST(Win32Files, WorkDirRefusesAFileOrALinkInItsPlaceAndAMissingLocalDataFolder) {
    testing::TempDir dir;
    const auto place = [&](const char* local) { return dir / local / "com.nimborp.launcher"; };
    testing::write_file(place("file"), "x");
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "link");
    // Wine answers success without making anything, so the link is looked for.
    CreateSymbolicLinkW(
        place("link").c_str(), (dir / "elsewhere").c_str(),
        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const bool linked = fs::exists(fs::symlink_status(place("link")));
    std::vector<std::wstring> refused{(dir / "file").native(), L"relative\\folder"};
    if (linked) {
        refused.push_back((dir / "link").native());
    }
    for (const auto& local : refused) {
        const ScopedVariable variable(L"LOCALAPPDATA", local);
        EXPECT_FALSE(Win32Files().work_dir()) << to_utf8(local);
    }
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(testing::read_file(place("file")), "x");
}

}  // namespace
}  // namespace nimbo::platform::windows_edition
