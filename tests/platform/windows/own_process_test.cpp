#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/utf8_path.hpp"
#include "platform/own_arguments.hpp"
#include "platform/windows/files.hpp"
#include "platform/windows/processes.hpp"
#include "platform/windows/scoped_variable.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform::windows_edition {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* report_variable = L"NIMBO_OWN_PROCESS_REPORT";

// Runs only in the copy of this program that the next test starts: writes
// what this process knows of itself, each field ended by a NUL.
TEST(OwnProcess, DISABLED_ReportsItself) {
    const wchar_t* report = _wgetenv(report_variable);
    ASSERT_NE(report, nullptr);
    std::ofstream out(report, std::ios::binary);
    const auto executable = Win32Files().executable_path();
    out << (executable ? base::path_utf8(*executable) : executable.error().text()) << '\0';
    for (const auto& argument : own_arguments()) {
        out << argument << '\0';
    }
}

const std::vector<std::string> awkward_arguments = {
    "--gtest_also_run_disabled_tests",
    "--gtest_filter=OwnProcess.DISABLED_ReportsItself",
    "Ігри з пробілом",
    "say \"hi\"",
    "trailing\\",
    ""};

bool running_under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Starts a copy of this program as `copy` with awkward arguments; what the
// copy reported of itself: its path, then its arguments.
std::vector<std::string> report_of_copy(const fs::path& copy, const fs::path& report) {
    std::error_code error;
    fs::create_directories(copy.parent_path(), error);
    fs::copy_file(*Win32Files().executable_path(), copy, error);
    EXPECT_FALSE(error) << error.message();
    const ScopedVariable variable(report_variable, report.native());
    const auto exit_code = Win32Processes().run_and_wait(copy, awkward_arguments);
    EXPECT_EQ(exit_code, 0) << (exit_code ? "" : exit_code.error().text());

    const std::string text = testing::read_file(report);
    std::vector<std::string> fields;
    for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos;
         start = end + 1) {
        fields.push_back(text.substr(start, end - start));
    }
    return fields;
}

TEST(OwnProcess, ArgumentsAndExecutablePathComeBackAsUtf8) {
    testing::TempDir dir;
    const fs::path copy =
        dir.path() / base::utf8_path("тека тестів") / base::utf8_path("копія тестів.exe");
    auto expected = awkward_arguments;
    expected.insert(expected.begin(), base::path_utf8(copy));
    EXPECT_EQ(report_of_copy(copy, dir / "report"), expected);
}

TEST(OwnProcess, AProgramDeeperThanMaxPathKnowsItsPath) {
    if (running_under_wine()) {
        GTEST_SKIP() << "Wine's CreateProcessW cannot start a program whose path is longer than "
                        "MAX_PATH, with or without the \\\\?\\ prefix";
    }
    testing::TempDir dir;
    fs::path folder = dir.path();
    while (folder.native().size() <= MAX_PATH) {
        folder /= base::utf8_path("тека з довгою назвою");
    }
    const fs::path copy = folder / "copy.exe";
    auto expected = awkward_arguments;
    expected.insert(expected.begin(), base::path_utf8(copy));
    EXPECT_EQ(report_of_copy(copy, dir / "report"), expected);
}

}  // namespace
}  // namespace nimbo::platform::windows_edition
