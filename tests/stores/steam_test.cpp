#include "stores/steam.hpp"

#include <gtest/gtest.h>

#include "base/utf8_path.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::stores {
namespace {

namespace fs = std::filesystem;

// A path as Steam writes it into its files: in quotes, "\" escaped.
std::string quoted(const fs::path& path) {
    std::string text;
    for (const char c : base::path_utf8(path)) {
        text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return "\"" + text + "\"";
}

struct SteamFolders {
    testing::TempDir dir;
    fs::path root = dir / "Steam";
    fs::path library = dir / "Library";
    fs::path old_library = dir / "OldLibrary";

    SteamFolders() {
        for (const auto& folder : {root, library, old_library, dir / "NoSteamapps"}) {
            fs::create_directories(folder);
        }
        for (const auto& folder : {root, library, old_library}) {
            fs::create_directories(folder / "steamapps");
        }
    }
};

TEST(SteamLibraries, TheRootFirstThenEachListedLibraryOnce) {
    SteamFolders steam;
    testing::write_file(steam.root / "steamapps/libraryfolders.vdf",
                        "\"libraryfolders\" {\n"
                        "  \"0\" { \"path\" " +
                            quoted(steam.root) +
                            " }\n"
                            "  \"1\" { \"path\" " +
                            quoted(steam.library) +
                            " }\n"
                            "  \"2\" " +
                            quoted(steam.old_library) +
                            "\n"  // the old format
                            "  \"3\" { \"path\" " +
                            quoted(steam.library) +
                            " }\n"
                            "  \"4\" { \"path\" " +
                            quoted(steam.dir / "NoSteamapps") +
                            " }\n"
                            "  \"5\" { \"path\" " +
                            quoted(steam.dir / "Library/../Library") +
                            " }\n"
                            "  \"6\" { \"path\" \"relative\" }\n"
                            "  \"7\" { \"path\" " +
                            quoted(steam.dir / "missing") +
                            " }\n"
                            "  \"contentstatsid\" \"-1\"\n"
                            "}\n");
    const std::vector<fs::path> all{steam.root, fs::canonical(steam.library),
                                    fs::canonical(steam.old_library)};
    EXPECT_EQ(steam_libraries(steam.root, {}), all);
    EXPECT_EQ(steam_libraries(steam.root, {.max_libraries = 2}),
              std::vector<fs::path>(all.begin(), all.begin() + 2));
    // Without the file, or with one that is not KeyValues, the root alone.
    testing::write_file(steam.root / "steamapps/libraryfolders.vdf", "\"libraryfolders\" {");
    EXPECT_EQ(steam_libraries(steam.root, {}), std::vector<fs::path>{steam.root});
    EXPECT_EQ(steam_folder(steam.root), fs::canonical(steam.root));
    EXPECT_EQ(steam_folder(steam.dir / "NoSteamapps"), std::nullopt);
}

TEST(SteamManifests, ShowTheGameOnlyWhenItsFolderHoldsIt) {
    SteamFolders steam;
    const std::vector<std::string> game_files{"GTA5.exe", "PlayGTAV.exe"};
    const auto manifest = [&](const std::string& app_id, const std::string& installdir) {
        testing::write_file(steam.library / ("steamapps/appmanifest_" + app_id + ".acf"),
                            "\"AppState\"\n{\n\t\"appid\"\t\t\"" + app_id +
                                "\"\n\t\"installdir\"\t\t\"" + installdir + "\"\n}\n");
    };
    testing::write_file(steam.library / "steamapps/common/Grand Theft Auto V/gta5.EXE", "MZ");
    manifest("271590", "Grand Theft Auto V");
    manifest("3240220", "Grand Theft Auto V Enhanced");  // named, but not there
    manifest("1", "..");
    testing::write_file(steam.library / "steamapps/appmanifest_2.acf", "not KeyValues {");
    EXPECT_TRUE(manifest_shows_game(steam.library, "271590", game_files, {}));
    for (const char* app_id : {"3240220", "1", "2", "404"}) {
        EXPECT_FALSE(manifest_shows_game(steam.library, app_id, game_files, {})) << app_id;
    }
    EXPECT_FALSE(manifest_shows_game(steam.library, "271590", {"other.exe"}, {}));
    EXPECT_FALSE(
        manifest_shows_game(steam.library, "271590", game_files, {.max_small_file_bytes = 16}));
}

}  // namespace
}  // namespace nimbo::stores
