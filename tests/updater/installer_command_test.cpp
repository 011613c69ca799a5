#include "updater/installer_command.hpp"

#include <gtest/gtest.h>

#include "base/utf8_path.hpp"
#include "support/windows_parameters.hpp"

namespace nimbo::updater {
namespace {

TEST(QuoteArgument, FollowsTheWindowsRules) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain", "plain"},
        {"C:\\Games\\Nimbo", "C:\\Games\\Nimbo"},
        {"with space\\", "\"with space\\\\\""},
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b c", "\"a\\\\\\\"b c\""},
        {"tab\there", "\"tab\there\""},
        {"/flag", "\"/flag\""},
        {"quote\"only", "\"quote\\\"only\""},
        {"--name=a\"b", "\"--name=a\\\"b\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"vertical\vtab", "\"vertical\vtab\""},
        {"\\\\server\\share", "\\\\server\\share"},
    };
    for (const auto& [argument, quoted] : cases) {
        EXPECT_EQ(quote_argument(argument), quoted) << argument;
    }
}

// On Windows the reader is CommandLineToArgvW (under Wine in the tests).
TEST(QuoteArgument, SurvivesTheWindowsParameterReaderUnchanged) {
    const std::vector<std::vector<std::string>> lines{
        {"plain", "with space\\", "", "say \"hi\"", "a\\\"b c", "tab\there", "/flag", "x\\\\ y\\\\",
         "\\\\server\\share dir\\"},
        // A quote without white space around it, as a player's name may hold.
        {"--name=a\"b", "second", "C:\\x y\\"},
        {"\"", "\\\"", "a\\\\\"", "\"\"", "\"start", "end\"", "mid\"dle\"", "\\\\\""},
        {"line\nbreak", "vertical\vtab", "\n", "\v", "cr\rhere", "form\ffeed"},
        {"", "", "last\\\\"},
        {"\\", "\\\\", "\\ \\", "trailing\\", "\\\"\\"},
        {"Олена \"Гравець\"", "шлях\\з пробілом\\"},
    };
    for (const auto& arguments : lines) {
        std::string line;
        for (const auto& argument : arguments) {
            if (!line.empty()) {
                line += ' ';
            }
            line += quote_argument(argument);
        }
        EXPECT_EQ(testing::read_windows_parameters(line), arguments) << line;
    }
}

TEST(InstallerCommand, ExecutableInstallerGetsModeUpdateAndOwnArguments) {
    InstallerOptions options;
    options.launcher_arguments = {"--minimized", "with space\\", ""};
    options.extra_arguments = {"/EXTRA"};
    for (auto [mode, expected] :
         {std::pair{InstallMode::quiet,
                    "/S /R /UPDATE /ARGS --minimized \"with space\\\\\" \"\" /EXTRA"},
          {InstallMode::passive, "/P /R /UPDATE /ARGS --minimized \"with space\\\\\" \"\" /EXTRA"},
          {InstallMode::basic_ui, "/UPDATE /ARGS --minimized \"with space\\\\\" \"\" /EXTRA"}}) {
        options.mode = mode;
        auto command = installer_command(InstallerKind::executable, "/tmp/u/setup.exe", options);
        EXPECT_EQ(command.program, "/tmp/u/setup.exe");
        EXPECT_EQ(command.parameters, expected);
    }
    options.launcher_arguments.clear();
    options.extra_arguments.clear();
    options.mode = InstallMode::quiet;
    EXPECT_EQ(installer_command(InstallerKind::executable, "s.exe", options).parameters,
              "/S /R /UPDATE /ARGS");
}

TEST(InstallerCommand, MsiPackageGoesThroughTheWindowsInstaller) {
    InstallerOptions options;
    options.launcher_arguments = {"--flag", "two words"};
    auto without_root =
        installer_command(InstallerKind::msi_package, "C:\\Temp\\u\\n.msi", options);
    EXPECT_EQ(without_root.program, "msiexec.exe");
    EXPECT_EQ(without_root.parameters,
              "/i C:\\Temp\\u\\n.msi /quiet /promptrestart AUTOLAUNCHAPP=True "
              "LAUNCHAPPARGS=\"--flag \"\"two words\"\"\"");

    options.system_root = "C:\\Windows";
    options.mode = InstallMode::basic_ui;
    options.launcher_arguments.clear();
    auto with_root =
        installer_command(InstallerKind::msi_package, "C:\\Users\\Jo Do\\n.msi", options);
    EXPECT_EQ(with_root.program, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(with_root.parameters,
              "/i \"C:\\Users\\Jo Do\\n.msi\" /qb+ /promptrestart AUTOLAUNCHAPP=True "
              "LAUNCHAPPARGS=\"\"");
    // A user folder named in Ukrainian stays the same text in the command line.
    auto under_own_name = installer_command(InstallerKind::msi_package,
                                            base::utf8_path("C:\\Users\\Олена\\n.msi"), options);
    EXPECT_TRUE(under_own_name.parameters.starts_with("/i C:\\Users\\Олена\\n.msi /qb+ "))
        << under_own_name.parameters;
    options.mode = InstallMode::passive;
    EXPECT_NE(installer_command(InstallerKind::msi_package, "n.msi", options)
                  .parameters.find(" /passive "),
              std::string::npos);
}

}  // namespace
}  // namespace nimbo::updater
