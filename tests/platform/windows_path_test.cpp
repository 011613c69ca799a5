#include "platform/windows_path.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace nimbo::platform
