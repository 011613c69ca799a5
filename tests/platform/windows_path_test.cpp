#include "platform/windows_path.hpp"

#include <gtest/gtest.h>

#include "platform/linux/windows_paths.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform {
namespace {

TEST(WindowsPathText, RootParentAndJoin) {
    struct Case {
        std::string_view path;
        std::string_view root;
        std::optional<std::string> parent;
    };
    const Case cases[] = {
        {"C:\\Games\\RAGEMP\\uninstall.exe", "C:\\", "C:\\Games\\RAGEMP"},
        {"C:\\Program", "C:\\", "C:\\"},
        {"C:\\Games\\RAGEMP\\", "C:\\", "C:\\Games"},
        {"C:/Games//RAGEMP", "C:/", "C:/Games"},
        {"C:\\", "C:\\", std::nullopt},
        {"C:", "C:", std::nullopt},
        {"C:file.exe", "C:", "C:"},
        {"\\\\server\\share\\dir\\file", "\\\\server\\share\\", "\\\\server\\share\\dir"},
        {"\\\\?\\D:\\x\\y", "\\\\?\\D:\\", "\\\\?\\D:\\x"},
        {"\\Windows\\notepad.exe", "\\", "\\Windows"},
        {"uninstall.exe", "", std::nullopt},
        {"dir\\uninstall.exe", "", "dir"},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_path_root(c.path), c.root) << c.path;
        EXPECT_EQ(windows_path_parent(c.path), c.parent) << c.path;
    }
    EXPECT_EQ(windows_path_join("C:\\Games", "updater.exe"), "C:\\Games\\updater.exe");
    EXPECT_EQ(windows_path_join("C:\\", "updater.exe"), "C:\\updater.exe");
    EXPECT_EQ(windows_path_join("C:", "updater.exe"), "C:updater.exe");
}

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
