#include "platform/windows/processes.hpp"

#include <windows.h>
// After windows.h, which declares what it builds on.
#include <shellapi.h>

#include <gtest/gtest.h>

#include "base/utf8_path.hpp"
#include "platform/windows/command_line.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform::windows_edition {
namespace {

namespace fs = std::filesystem;

// Arguments that each need one of the quoting rules.
const std::vector<std::string> awkward_arguments = {
    "plain",
    "two words",
    "",
    "say \"hi\"",
    "trailing\\",
    "C:\\Program Files\\RAGE MP\\",
    "back\\\\slashes\\\\\"quoted\\\"",
    "\\\\server\\share",
    "tab\there",
    "Ігри та \"лапки\"",
    "\"",
    "\\",
    "  ",
};

TEST(WindowsQuoting, TheSystemsParserGivesEveryArgumentBack) {
    std::vector<std::string> expected = {"C:\\Program Files\\app.exe"};
    expected.insert(expected.end(), awkward_arguments.begin(), awkward_arguments.end());
    const std::wstring line = command_line(base::utf8_path(expected[0]), awkward_arguments);

    int count = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> parsed;
    for (int i = 0; i < count; ++i) {
        parsed.push_back(base::path_utf8(fs::path(argv[i])));
    }
    LocalFree(argv);
    EXPECT_EQ(parsed, expected);
}

TEST(Win32Processes, RunAndWaitPassesArgumentsIntactAndReturnsTheExitCode) {
    testing::TempDir dir;
    const fs::path program = dir.path() / base::utf8_path("програма з пробілами") / "echo.exe";
    Win32Processes processes;
    for (int code : {0, 42, 3010}) {
        testing::write_recording_program(program, code);
        EXPECT_EQ(processes.run_and_wait(program, awkward_arguments), code);
        const auto start = testing::wait_for_recorded_start(program);
        ASSERT_TRUE(start.has_value());
        EXPECT_EQ(start->arguments, awkward_arguments);
        EXPECT_TRUE(fs::equivalent(start->working_directory, fs::current_path()));
        fs::remove(fs::path(program) += ".ran");
    }
}

TEST(Win32Processes, AProgramThatCannotStartIsAnError) {
    testing::TempDir dir;
    testing::write_unstartable_program(dir / "broken.exe");
    Win32Processes processes;
    const std::pair<fs::path, int> cases[] = {{dir / "missing.exe", ERROR_FILE_NOT_FOUND},
                                              {dir / "broken.exe", ERROR_BAD_EXE_FORMAT}};
    for (const auto& [program, code] : cases) {
        auto outcome = processes.run_and_wait(program, {});
        ASSERT_FALSE(outcome.has_value()) << base::path_utf8(program);
        EXPECT_EQ(outcome.error().code, code);
        EXPECT_TRUE(outcome.error().text().ends_with(" (os error " + std::to_string(code) + ")"));
    }
}

TEST(Win32Processes, SnapshotNamesProcessesAndTerminateEndsThemWithTheCode) {
    testing::TempDir dir;
    testing::SleepingProcess child(dir.path(), "ragemp_v.exe");
    Win32Processes processes;

    auto snapshot = processes.snapshot();
    ASSERT_TRUE(snapshot.has_value());
    const auto entry = std::find_if(snapshot->begin(), snapshot->end(), [&](const auto& process) {
        return process.pid == child.pid();
    });
    ASSERT_NE(entry, snapshot->end());
    EXPECT_EQ(entry->image_name, "ragemp_v.exe");

    EXPECT_TRUE(processes.terminate(child.pid(), 7));
    EXPECT_EQ(child.wait_for_exit(), 7);
    EXPECT_FALSE(processes.terminate(0, 7).has_value());  // the system's idle process
}

TEST(Win32Processes, ImageNamesAreUtf8) {
    testing::TempDir dir;
    testing::SleepingProcess child(dir.path(), "гра.exe");
    auto snapshot = Win32Processes().snapshot();
    ASSERT_TRUE(snapshot.has_value());
    const auto entry = std::find_if(snapshot->begin(), snapshot->end(), [&](const auto& process) {
        return process.pid == child.pid();
    });
    ASSERT_NE(entry, snapshot->end());
    EXPECT_EQ(entry->image_name, "гра.exe");
}

}  // namespace
}  // namespace nimbo::platform::windows_edition
