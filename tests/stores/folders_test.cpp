#include "stores/folders.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace nimbo::stores {
namespace {

namespace fs = std::filesystem;

TEST(CheckedFolder, TakesOnlyAnAbsoluteFolderOtherThanTheRoot) {
    testing::TempDir dir;
    fs::create_directories(dir / "folder/inner");
    testing::write_file(dir / "file", "x");
    const auto folder = fs::canonical(dir / "folder");
    const auto root = fs::current_path().root_path();
    const fs::path with_nul(std::string("/a\0b", 4));

    EXPECT_EQ(checked_folder(dir / "folder"), folder);
    EXPECT_EQ(checked_folder(dir / "folder/inner/.."), folder);
    for (const auto& refused :
         {dir / "file", dir / "missing", root, fs::path("relative"), with_nul}) {
        EXPECT_EQ(checked_folder(refused), std::nullopt) << refused;
    }
    // A folder its program makes on first use may be missing still; it is
    // taken as written, made normal. Anything else stays refused.
    EXPECT_EQ(checked_folder(dir / "missing/../later", MissingFolder::allowed),
              (dir / "later").lexically_normal());
    EXPECT_EQ(checked_folder(dir / "folder", MissingFolder::allowed), folder);
    for (const auto& refused : {dir / "file", root, fs::path("relative"), with_nul}) {
        EXPECT_EQ(checked_folder(refused, MissingFolder::allowed), std::nullopt) << refused;
    }
}

TEST(StoreFolders, NamesThatStayOneComponent) {
    for (const char* plain :
         {"Grand Theft Auto V", "271590", "lutris-GE-Proton8-26-x86_64", "a.b"}) {
        EXPECT_TRUE(is_plain_name(plain)) << plain;
    }
    for (const char* refused : {"", ".", "..", "a/b", "/a", "a/", "../a"}) {
        EXPECT_FALSE(is_plain_name(refused)) << refused;
    }
    EXPECT_FALSE(is_plain_name(std::string_view("a\0b", 3)));
}

TEST(StoreFolders, FindsAFileByNameInAnyLetterCaseWithinTheBound) {
    testing::TempDir dir;
    testing::write_file(dir / "game/gta5.EXE", "MZ");
    fs::create_directories(dir / "game/PlayGTAV.exe");  // a folder, not the program
    EXPECT_TRUE(holds_any_file(dir / "game", {"GTA5.exe"}, 8));
    EXPECT_FALSE(holds_any_file(dir / "game", {"PlayGTAV.exe"}, 8));
    EXPECT_FALSE(holds_any_file(dir / "missing", {"GTA5.exe"}, 8));
    EXPECT_FALSE(holds_any_file(dir / "game", {"GTA5.exe"}, 0));

    for (const char* name : {"c", "a", "b"}) {
        testing::write_file(dir / "list" / name, "");
    }
    const std::vector<fs::path> all{dir / "list/a", dir / "list/b", dir / "list/c"};
    EXPECT_EQ(folder_entries(dir / "list", 8), all);
    EXPECT_EQ(folder_entries(dir / "list", 2).size(), 2u);
}

}  // namespace
}  // namespace nimbo::stores
