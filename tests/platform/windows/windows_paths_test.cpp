#include "platform/windows/windows_paths.hpp"

#include <gtest/gtest.h>

namespace nimbo::platform::windows_edition {
namespace {

TEST(Win32WindowsPaths, AbsolutePathsNameThemselves) {
    const Win32WindowsPaths paths;
    const std::pair<std::string_view, const wchar_t*> places[] = {
        {"C:\\Games\\RAGEMP", L"C:\\Games\\RAGEMP"},
        {"d:/games/x", L"d:/games/x"},
        {"C:\\Ігри\\RAGE MP", L"C:\\Ігри\\RAGE MP"},
        {"\\\\server\\share\\x", L"\\\\server\\share\\x"},
        {"\\\\?\\C:\\Games", L"\\\\?\\C:\\Games"},
    };
    for (const auto& [text, native] : places) {
        const auto path = paths.to_native(text);
        ASSERT_TRUE(path.has_value()) << text;
        EXPECT_EQ(path->native(), native) << text;
    }
    for (std::string_view nowhere : std::initializer_list<std::string_view>{
             "", "Games\\RAGEMP", "\\Games", "C:", "C:Games", std::string_view("C:\\a\0b", 6)}) {
        EXPECT_EQ(paths.to_native(nowhere), std::nullopt) << nowhere;
    }
}

}  // namespace
}  // namespace nimbo::platform::windows_edition
