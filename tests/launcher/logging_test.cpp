/*
 * Checks how log lines are formatted, which folder they land in, and how a launch error reaches
 * the log, the message box and the caller. Most tests build a FakePlatform on a temporary folder,
 * write through its system member and read the log file back from disk. The fields of
 * platform.files steer the choice of folder, so a test must set them before the call they are
 * meant to affect.
 */
#include "launcher/logging.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "launcher/discovery.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::launcher {
namespace {

using testing::FakePlatform;
using testing::read_file;
using testing::TempDir;

TEST(LogLineFormat, PadsTimestampAndFlattensLineFeedsOnly) {
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so a tm_mon of 2 has to come out as "03".
    when.tm_year = 2025 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 2;
    EXPECT_EQ(format_log_line(when, "play_rage command finished"),
              "[2025-03-07 09:05:02] play_rage command finished\n");
    EXPECT_EQ(format_log_line(when, "a\nb"), "[2025-03-07 09:05:02] a b\n");
    // The carriage return is kept, so the expected "\r\n" is the message's own CR followed by the
    // newline that ends the line.
    EXPECT_EQ(format_log_line(when, "ends in CR\r"), "[2025-03-07 09:05:02] ends in CR\r\n");
    // Each line feed becomes one space, which with the space after the bracket makes three.
    EXPECT_EQ(format_log_line(when, "\n\n"), "[2025-03-07 09:05:02]   \n");
}

TEST(WriteLog, AppendsStampedLinesBesideTheExecutable) {
    TempDir dir;
    FakePlatform first(dir.path());
    write_log(first.system, "first run");
    FakePlatform second(dir.path());  // a later run appends, never rewrites
    write_log(second.system, "x\ny");

    const std::string log = read_file(dir / "nimbo-launcher-log.log");
    // The stamp comes from the running clock, so just its shape is matched. regex_match must cover
    // the whole log, so a lost, repeated or extra line fails as well.
    const std::regex expected(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] first run\n\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] x y\n)");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST(WriteLog, FallsBackToTempDirOnlyWhenTheExecutableIsUnknown) {
    TempDir dir;
    FakePlatform platform(dir.path());
    platform.files.executable.reset();
    platform.files.temp = dir.path();
    write_log(platform.system, "no exe");
    EXPECT_NE(read_file(dir / "nimbo-launcher-log.log").find("] no exe\n"), std::string::npos);

    // A bare file name has an empty parent path, so it names no folder and the temporary one is
    // chosen again.
    platform.files.executable = std::filesystem::path("nimbo-launcher");  // no parent
    EXPECT_EQ(log_directory(platform.files), dir.path());
}

TEST(WriteLog, FollowsTheEditionsLauncherDirectory) {
    TempDir dir;
    FakePlatform platform(dir / "bin");
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "data");
    platform.files.data_folder = dir / "data";
    write_log(platform.system, "installed");
    EXPECT_NE(read_file(dir / "data/nimbo-launcher-log.log").find("] installed\n"),
              std::string::npos);
    // The data folder replaces the executable's folder rather than adding a second copy of the log
    // there.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "bin"));
    EXPECT_EQ(launcher_directory(platform.files), dir / "data");
}

TEST(ReportLaunchError, EveryVariantHasItsNumberedText) {
    using namespace launch_errors;
    // The numbers have gaps (5 is followed by 7, then by 11), so a text cannot be worked out from
    // a variant's position.
    const std::vector<std::pair<LaunchError, std::string>> table = {
        {StorageDirFailed{}, "Помилка #1. Зверніться до розробника!"},
        {StorageWriteFailed{}, "Помилка #2. Зверніться до розробника!"},
        {UpdaterStartFailed{}, "Помилка #3. Зверніться до розробника!"},
        {DownloadFailed{}, "Помилка #4. Зверніться до розробника!"},
        {ExtractFailed{}, "Помилка #5. Зверніться до розробника!"},
        {InstallNotFound{}, "Помилка #7. Зверніться до розробника!"},
        {RuntimeInstallerMissing{}, "Помилка #11. Зверніться до розробника!"},
        {RuntimeInstallerStartFailed{}, "Помилка #12. Зверніться до розробника!"},
        {RuntimeInstallerFailed{}, "Помилка #13. Зверніться до розробника!"},
    };
    for (const auto& [error, text] : table) {
        EXPECT_EQ(launch_error_text(error), text);
    }
}

TEST(ReportLaunchError, LogsShowsAndReturnsTheTextButNeverTheCarriedValue) {
    TempDir dir;
    FakePlatform platform(dir.path());
    // The carried message acts as a marker: it must not turn up in the log below.
    const std::string text = report_launch_error(
        platform.system, launch_errors::RuntimeInstallerStartFailed{{5, "Access denied"}});

    EXPECT_EQ(text, "Помилка #12. Зверніться до розробника!");
    const std::string log = read_file(dir / "nimbo-launcher-errors.log");
    EXPECT_NE(log.find("] Помилка #12. Зверніться до розробника!\n"), std::string::npos);
    EXPECT_EQ(log.find("Access denied"), std::string::npos);
    ASSERT_EQ(platform.message_box.shown().size(), 1u);
    // The box puts a heading line before the text, while the log and the return value hold the
    // text alone.
    EXPECT_EQ(platform.message_box.shown()[0].text,
              "Помилка запуску:\nПомилка #12. Зверніться до розробника!");
    EXPECT_EQ(platform.message_box.shown()[0].caption, "Nimbo RP Launcher");
}

TEST(ReportLaunchError, UnwritableFolderStillShowsTheBoxAndWritesNowhereElse) {
    TempDir dir;
    testing::write_file(dir / "not-a-folder", "x");  // blocks even a root process
    FakePlatform platform(dir / "not-a-folder");
    platform.files.temp = dir / "temp";
    std::filesystem::create_directory(platform.files.temp);

    const std::string text = report_launch_error(platform.system, launch_errors::DownloadFailed{});

    EXPECT_EQ(text, "Помилка #4. Зверніться до розробника!");
    EXPECT_EQ(platform.message_box.shown().size(), 1u);
    // The temporary folder exists and could take the log, but it stands in for an unknown
    // executable, not for a failed write.
    EXPECT_TRUE(std::filesystem::is_empty(platform.files.temp));
    EXPECT_EQ(read_file(dir / "not-a-folder"), "x");
}

}  // namespace
}  // namespace nimbo::launcher
