/*
 * Checks how a Windows-style parameter line is split into arguments, then that open_program passes
 * them to a real script started in its own folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/linux/command_line.hpp"
#include "platform/linux/shell.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform::linux_edition {
namespace {

TEST(SplitWindowsParameters, ReadsArgumentsAsWindowsProgramsDo) {
    // Backslashes are special just before a quote: a\\b keeps both, while in "c\\" the pair
    // becomes one and the quote closes. A doubled quote inside quotes yields one quote.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"", {}},
        {"  /S\t/R  ", {"/S", "/R"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"\"", {""}},
        {"a\\\\b \"c\\\\\" d", {"a\\\\b", "c\\", "d"}},
        {"\\\"x\\\"", {"\"x\""}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"pre\"mid dle\"post", {"premid dlepost"}},
    };
    for (const auto& [line, arguments] : cases) {
        EXPECT_EQ(split_windows_parameters(line), arguments) << line;
    }
}

TEST(OpenProgram, StartsTheProgramInItsFolderWithTheParameters) {
    testing::TempDir dir;
    const auto script = dir / "setup.exe";
    // Each value ends in "|", so an empty argument shows up as "||". The rename makes the output
    // appear complete.
    testing::write_file(script,
                        "#!/bin/sh\nprintf '%s|' \"$PWD\" \"$@\" > out.tmp && mv out.tmp out\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    LinuxShell shell;
    ASSERT_TRUE(shell.open_program(script, "/S /UPDATE \"two words\" \"\""));
    const auto out = dir / "out";
    // The script may still be running when open_program returns, so this waits up to 500 times 10
    // ms, about 5 seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(testing::read_file(out), dir.path().string() + "|/S|/UPDATE|two words||");
    EXPECT_FALSE(shell.open_program(dir / "missing.exe", ""));
}

}  // namespace
}  // namespace nimbo::platform::linux_edition
