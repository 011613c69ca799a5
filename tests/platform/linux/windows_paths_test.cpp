#include "platform/linux/windows_paths.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "support/temp_dir.hpp"

namespace nimbo::platform {
namespace {

struct Prefix {
    testing::TempDir dir;
    linux_edition::LinuxWindowsPaths paths{dir.path()};
    Prefix() {
        std::filesystem::create_directories(dir / "drive_c/Games/RageMP");
        std::filesystem::create_directories(dir / "drive_c/Ігри");
        std::filesystem::create_directories(dir / "dosdevices");
        std::filesystem::create_directory_symlink("../drive_c", dir / "dosdevices/c:");
    }
};

TEST(LinuxWindowsPaths, MapsDrivesThroughDosdevicesIgnoringCase) {
    Prefix prefix;
    const auto c = prefix.dir / "dosdevices/c:";
    EXPECT_EQ(prefix.paths.to_native("C:\\Games\\RageMP"), c / "Games/RageMP");
    EXPECT_EQ(prefix.paths.to_native("c:\\GAMES\\ragemp\\"), c / "Games/RageMP");
    EXPECT_EQ(prefix.paths.to_native("C:/games/./x/../RAGEMP"), c / "Games/RageMP");
    EXPECT_EQ(prefix.paths.to_native("C:\\ІГРИ"), c / "Ігри");
    EXPECT_EQ(prefix.paths.to_native("C:\\"), c);
    EXPECT_EQ(prefix.paths.to_native("\\\\?\\C:\\Games"), c / "Games");
    // Missing components stay as written; the result simply does not exist.
    EXPECT_EQ(prefix.paths.to_native("C:\\Games\\Missing\\deeper"), c / "Games/Missing/deeper");
    EXPECT_TRUE(std::filesystem::is_directory(*prefix.paths.to_native("C:\\games\\ragemp")));
    EXPECT_FALSE(std::filesystem::exists(*prefix.paths.to_native("D:\\Games")));
    for (std::string_view not_a_drive_path : std::initializer_list<std::string_view>{
             "", "Games\\RageMP", "\\Games", "\\\\server\\share\\x",
             std::string_view("C:\\a\0b", 6)}) {
        EXPECT_EQ(prefix.paths.to_native(not_a_drive_path), std::nullopt) << not_a_drive_path;
    }
}

// The client's own files, named as its Windows programs name them, whatever
// case they were unpacked with.
TEST(LinuxWindowsPaths, FindsAProgramsFilesInsideItsFolderAsWineWould) {
    testing::TempDir dir;
    const linux_edition::LinuxWindowsPaths paths{dir.path() / "prefix"};
    testing::write_file(dir / "mp/Updater.exe", "MZ");
    testing::write_file(dir / "mp/REDIST/vc_redist.X64.exe", "MZ");
    testing::write_file(dir / "mp/ClientData/cef/CLIENTDATA/Storage.json", "{}");
    testing::write_file(dir / "mp/both/File.txt", "");
    testing::write_file(dir / "mp/both/file.txt", "");
    const auto mp = dir / "mp";
    const std::pair<std::string_view, std::filesystem::path> cases[] = {
        {"updater.exe", mp / "Updater.exe"},
        {"redist/VC_redist.x64.exe", mp / "REDIST/vc_redist.X64.exe"},
        {"clientdata/cef/clientdata/storage.json", mp / "ClientData/cef/CLIENTDATA/Storage.json"},
        {"both/file.txt", mp / "both/file.txt"},                // an exact match wins
        {"client_resources/abc", mp / "client_resources/abc"},  // nothing there: as given
        {"REDIST/missing.exe", mp / "REDIST/missing.exe"},
    };
    for (const auto& [relative, expected] : cases) {
        EXPECT_EQ(paths.find_inside(mp, relative), expected) << relative;
    }
}

}  // namespace
}  // namespace nimbo::platform
