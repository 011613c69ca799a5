#include "archive/extract.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.hpp"
#include "support/zip_tools.hpp"

namespace nimbo::archive {
namespace {

using testing::TempDir;
using Components = std::vector<std::string>;

TEST(SafeRelativePath, AcceptsNamesBelowTheRootAndRefusesTheRest) {
    const std::vector<std::pair<std::string, std::optional<Components>>> cases = {
        {"updater.exe", Components{"updater.exe"}},
        {"redist/VC_redist.x64.exe", Components{"redist", "VC_redist.x64.exe"}},
        {"redist\\VC_redist.x64.exe", Components{"redist", "VC_redist.x64.exe"}},
        {"a/./b//c/", Components{"a", "b", "c"}},
        {"a/b/../c", Components{"a", "c"}},
        {"./a", Components{"a"}},
        {"a/..", Components{}},
        {"..\\evil.dll", std::nullopt},
        {"../evil.dll", std::nullopt},
        {"a/../../evil.dll", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\Windows\\evil.dll", std::nullopt},
        {"\\\\server\\share\\evil.dll", std::nullopt},
        {"C:\\Windows\\evil.dll", std::nullopt},
        {"c:evil.dll", std::nullopt},
        {std::string("ok\0.exe", 7), std::nullopt},
        // Names Windows reads as more than a name below the target.
        {"a/C:evil.dll", std::nullopt},
        {"a\\c:\\evil.dll", std::nullopt},
        {"updater.exe:stream", std::nullopt},
        {"CON", std::nullopt},
        {"redist/nul.txt", std::nullopt},
        {"Com1.dll", std::nullopt},
        {"lpt9", std::nullopt},
        {"COM\xC2\xB9", std::nullopt},
        {"aux .txt", std::nullopt},
        {"CONOUT$", std::nullopt},
        {".. \\evil.dll", std::nullopt},
        {"a/.../evil.dll", std::nullopt},
        {"redist./x.exe", std::nullopt},
        {"x.exe ", std::nullopt},
        {"console.exe", Components{"console.exe"}},
        {"COM10", Components{"COM10"}},
        {"nulls/lptx.dll", Components{"nulls", "lptx.dll"}},
        {".config/a", Components{".config", "a"}},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(safe_relative_path(name), expected) << name;
    }
}

TEST(ExtractAll, SkipsHostileNamesAndWritesTheRest) {
    TempDir dir;
    const auto target = dir / "launcher" / "mp";
    testing::write_zip(dir / "hostile.zip",
                       {{{"name", "..\\evil.dll"}, {"data", "x"}},
                        {{"name", "../evil2.dll"}, {"data", "x"}},
                        {{"name", (dir / "absolute.dll").string()}, {"data", "x"}},
                        {{"name", "C:\\evil.dll"}, {"data", "x"}},
                        {{"name", std::string("nul\0.dll", 8)}, {"data", "x"}},
                        {{"name", "redist/"}},
                        {{"name", "redist/VC_redist.x64.exe"}, {"data", "runtime"}},
                        {{"name", "updater.exe"}, {"data", "updater"}, {"method", "deflate"}},
                        {{"name", "a\\b\\..\\c.txt"}, {"data", "backslashes"}}});
    auto archive = ZipArchive::open_file(dir / "hostile.zip");
    ASSERT_TRUE(archive) << archive.error().message;
    auto summary = extract_all(*archive, target);
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ(summary->skipped_entries, 5u);
    EXPECT_EQ(summary->written_files, 3u);
    EXPECT_EQ(testing::read_file(target / "redist" / "VC_redist.x64.exe"), "runtime");
    EXPECT_EQ(testing::read_file(target / "updater.exe"), "updater");
    EXPECT_EQ(testing::read_file(target / "a" / "c.txt"), "backslashes");
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir.path())) {
        EXPECT_EQ(item.path().filename().string().find("evil"), std::string::npos) << item.path();
        EXPECT_NE(item.path().filename(), "absolute.dll");
    }
}

// Each of these would land outside the target, or in a device, on Windows;
// none of them writes anything on any edition.
TEST(ExtractAll, NamesWindowsReadsAsDrivesDevicesOrStreamsWriteNothing) {
    TempDir dir;
    const auto target = dir / "root" / "mp";
    testing::write_zip(dir / "windows.zip", {{{"name", "a/C:evil.dll"}, {"data", "x"}},
                                             {{"name", "C:evil.dll"}, {"data", "x"}},
                                             {{"name", "NUL"}, {"data", "x"}},
                                             {{"name", "a/com1.txt"}, {"data", "x"}},
                                             {{"name", "mp.dll:evil"}, {"data", "x"}},
                                             {{"name", "a\\.. \\..\\evil.dll"}, {"data", "x"}},
                                             {{"name", "..\\..\\evil.dll"}, {"data", "x"}},
                                             {{"name", "a/b./evil.dll"}, {"data", "x"}},
                                             {{"name", "kept.txt"}, {"data", "kept"}}});
    auto archive = ZipArchive::open_file(dir / "windows.zip");
    ASSERT_TRUE(archive) << archive.error().message;
    auto summary = extract_all(*archive, target);
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ(summary->skipped_entries, 8u);
    EXPECT_EQ(summary->written_files, 1u);
    std::vector<std::filesystem::path> written;
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir.path())) {
        written.push_back(std::filesystem::relative(item.path(), dir.path()));
    }
    std::ranges::sort(written);
    const std::vector<std::filesystem::path> expected{
        "root", std::filesystem::path("root") / "mp",
        std::filesystem::path("root") / "mp" / "kept.txt", "windows.zip"};
    EXPECT_EQ(written, expected);
}

TEST(ExtractAll, OverwritesSamePathsKeepsOthersAndKeepsProgramsRunnable) {
    TempDir dir;
    const auto target = dir / "mp";
    testing::write_file(target / "updater.exe", "an older and much longer updater");
    testing::write_file(target / "settings.cfg", "player's own");
    testing::write_file(dir / "src" / "updater.exe", "#!/bin/sh\nexit 0\n");
    testing::write_file(dir / "src" / "readme.txt", "plain");
    std::filesystem::permissions(dir / "src" / "updater.exe", std::filesystem::perms::owner_all);
    testing::run_shell("cd " + testing::shell_path(dir / "src") + " && zip -q ../a.zip *");

    auto archive = ZipArchive::open_file(dir / "a.zip");
    ASSERT_TRUE(archive);
    ASSERT_TRUE(extract_all(*archive, target));
    EXPECT_EQ(testing::read_file(target / "updater.exe"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(testing::read_file(target / "settings.cfg"), "player's own");
    using std::filesystem::perms;
    EXPECT_NE(std::filesystem::status(target / "updater.exe").permissions() & perms::owner_exec,
              perms::none);
    EXPECT_EQ(std::filesystem::status(target / "readme.txt").permissions() & perms::owner_exec,
              perms::none);
}

TEST(ExtractAll, FailsWhenAnOutputCannotBeWritten) {
    TempDir dir;
    const auto target = dir / "mp";
    // A folder stands where the archive has a file.
    std::filesystem::create_directories(target / "updater.exe");
    testing::write_zip(dir / "a.zip", {{{"name", "updater.exe"}, {"data", "x"}}});
    auto archive = ZipArchive::open_file(dir / "a.zip");
    ASSERT_TRUE(archive);
    auto result = extract_all(*archive, target);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ArchiveErrorKind::io);
}

}  // namespace
}  // namespace nimbo::archive
