#include "platform/linux/windows_paths.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace nimbo::platform
