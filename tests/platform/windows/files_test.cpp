#include "platform/windows/files.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/utf8_path.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform::windows_edition {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedVariable {
  public:
    ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
        const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        if (size > 0) {
            std::wstring old(size, L'\0');
            old.resize(GetEnvironmentVariableW(name, old.data(), size));
            previous_ = std::move(old);
        }
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name_, previous_ ? previous_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const wchar_t* name_;
    std::optional<std::wstring> previous_;
};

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
