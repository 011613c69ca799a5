#include "stores/linux/discovery.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "stores/folders.hpp"
#include "stores/linux/prefix_maker.hpp"
#include "support/linux/shell_script.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::stores::linux_edition {
namespace {

namespace fs = std::filesystem;
using platform::WineCommand;
using platform::WinePrefix;
using platform::WineStore;

const WinePrefixSearch search{{"271590", "3240220"}, {"GTA5.exe", "PlayGTAV.exe"}};

fs::path make_prefix(const fs::path& path) {
    fs::create_directories(path / "drive_c/windows");
    return path;
}

void make_program(const fs::path& path) {
    testing::write_script(path, "exit 0\n");
}

// A player's home with every store: Steam with two libraries (the game in
// the second, Proton named by config_info) and Enhanced's prefix without the
// game (Proton from config.vdf's mapping), a second name of the same Steam,
// Flatpak Steam with a compatibility tool of the user's, Lutris, Heroic with
// Proton, Bottles with its own runner, ~/.wine and WINEPREFIX.
struct StoreHome {
    testing::TempDir dir;
    fs::path home = dir / "home";
    fs::path steam = home / ".local/share/Steam";
    fs::path library = dir / "games/SteamLibrary";
    fs::path proton9 = steam / "steamapps/common/Proton 9.0";
    fs::path experimental = steam / "steamapps/common/Proton - Experimental";
    fs::path flatpak = home / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
    fs::path ge = flatpak / "compatibilitytools.d/GE-Proton9-1";
    fs::path lutris_runner = home / ".local/share/lutris/runners/wine/lutris-GE-Proton8-26-x86_64";
    fs::path heroic_proton = home / ".config/heroic/tools/proton/GE-Proton9-2";
    fs::path bottles = home / ".local/share/bottles";

    StoreHome() {
        fs::create_directories(steam / "steamapps");
        fs::create_directories(library / "steamapps/common/Grand Theft Auto V");
        testing::write_file(library / "steamapps/common/Grand Theft Auto V/gta5.EXE", "MZ");
        testing::write_file(steam / "steamapps/libraryfolders.vdf", R"("libraryfolders"
{
	"0"
	{
		"path"		")" + steam.string() + R"("
		"apps" { "228980" "1" }
	}
	"1"
	{
		"path"		")" + library.string() + R"("   // the game's library
		"apps" { "271590" "95000000000" }
	}
	"2" { "path" "/" }
	"3" { "path" ")" + (dir / "games/../games/SteamLibrary").string() +
                                                                        R"(" }
	"4" { "path" "relative/library" }
}
)");
        testing::write_file(library / "steamapps/appmanifest_271590.acf",
                            "\"AppState\"\n{\n\t\"appid\"\t\t\"271590\"\n\t\"installdir\"\t\t"
                            "\"Grand Theft Auto V\"\n}\n");
        make_prefix(library / "steamapps/compatdata/271590/pfx");
        make_program(proton9 / "proton");
        testing::write_file(library / "steamapps/compatdata/271590/config_info",
                            "9.0-203\n" + (proton9 / "files/share/fonts/").string() + "\n" +
                                (proton9 / "files/lib/").string() + "\n");
        // Enhanced: a prefix but no manifest, its Proton only in config.vdf.
        make_prefix(steam / "steamapps/compatdata/3240220/pfx");
        make_program(experimental / "proton");
        testing::write_file(steam / "config/config.vdf", R"("InstallConfigStore"
{
	"Software"
	{
		"valve"
		{
			"Steam"
			{
				"CompatToolMapping"
				{
					"3240220" { "name" "proton_experimental" "config" "" "priority" "250" }
				}
			}
		}
	}
}
)");
        fs::create_directories(home / ".steam");
        fs::create_directory_symlink(steam, home / ".steam/steam");

        fs::create_directories(flatpak / "steamapps");
        make_prefix(flatpak / "steamapps/compatdata/271590/pfx");
        make_program(ge / "proton");
        testing::write_file(ge / "compatibilitytool.vdf", R"("compatibilitytools"
{
  "compat_tools"
  {
    "GE-Proton9-1" // an internal name
    {
      "install_path" "."
      "display_name" "GE-Proton9-1"
      "from_oslist"  "windows"
      "to_oslist"    "linux"
    }
  }
})");
        testing::write_file(
            flatpak / "config/config.vdf",
            "\"InstallConfigStore\" { \"Software\" { \"Valve\" { \"Steam\" { "
            "\"CompatToolMapping\" { \"0\" { \"name\" \"GE-Proton9-1\" } } } } } }");

        make_prefix(home / "Games/gta-lutris");
        testing::write_file(home / "Games/gta-lutris/drive_c/Games/GTAV/PlayGTAV.exe", "MZ");
        make_program(lutris_runner / "bin/wine");
        testing::write_file(home / ".config/lutris/games/grand-theft-auto-v-1700000000.yml",
                            "game:\n  exe: ~/Games/gta-lutris/drive_c/Games/GTAV/PlayGTAV.exe\n"
                            "  prefix: ~/Games/gta-lutris\n  arch: win64\n"
                            "wine:\n  version: lutris-GE-Proton8-26-x86_64\nsystem: {}\n");
        // A game of another runner, and a file that is not YAML.
        testing::write_file(home / ".local/share/lutris/games/linux-game-1.yml",
                            "game:\n  exe: /usr/games/something\n");
        testing::write_file(home / ".local/share/lutris/games/broken.yml", "game: [unclosed\n");

        make_prefix(home / "Games/Heroic/Prefixes/gta/pfx");
        make_program(heroic_proton / "proton");
        testing::write_file(
            home / ".config/heroic/GamesConfig/9d2d0eb64d5c44529cece33fe2a46482.json",
            R"({"9d2d0eb64d5c44529cece33fe2a46482": {"winePrefix": ")" +
                (home / "Games/Heroic/Prefixes/gta").string() + R"(", "wineVersion": {"bin": ")" +
                (heroic_proton / "proton").string() +
                R"(", "name": "Proton - GE-Proton9-2", "type": "proton"}},
                                "version": "v0", "explicit": true})");

        make_prefix(bottles / "bottles/Games");
        make_program(bottles / "runners/caffe-7.20/bin/wine");
        testing::write_file(bottles / "bottles/Games/bottle.yml",
                            "Arch: win64\nName: Games\nPath: Games\nRunner: caffe-7.20\n");
        make_prefix(bottles / "bottles/Empty");
        testing::write_file(bottles / "bottles/Empty/bottle.yml", "Runner: sys-wine-9.0\n");

        make_prefix(home / ".wine");
        make_prefix(dir / "custom-prefix");
    }

    WineHome wine_home() const {
        return {home, (dir / "custom-prefix").string(), std::nullopt, std::nullopt, std::nullopt};
    }
};

TEST(WineDiscovery, FindsEveryStoresPrefixesWithTheirWineInOrder) {
    StoreHome fixture;
    const auto& home = fixture.home;
    const auto canonical = [](const fs::path& path) { return fs::canonical(path); };
    const auto compat = canonical(fixture.library / "steamapps/compatdata/271590");
    const auto heroic_data = home / "Games/Heroic/Prefixes/gta";

    const std::vector<WinePrefix> expected = {
        {canonical(fixture.dir / "custom-prefix"), WineStore::environment, "wine", {}, false},
        {compat / "pfx",
         WineStore::steam,
         "Proton 9.0",
         {(fixture.proton9 / "proton").string(),
          {"run"},
          {"STEAM_COMPAT_DATA_PATH=" + compat.string(),
           "STEAM_COMPAT_CLIENT_INSTALL_PATH=" + canonical(fixture.steam).string(),
           "SteamAppId=271590", "SteamGameId=271590"}},
         true},
        {canonical(fixture.steam / "steamapps/compatdata/3240220/pfx"),
         WineStore::steam,
         "Proton - Experimental",
         {(canonical(fixture.steam) / "steamapps/common/Proton - Experimental/proton").string(),
          {"run"},
          {"STEAM_COMPAT_DATA_PATH=" +
               canonical(fixture.steam / "steamapps/compatdata/3240220").string(),
           "STEAM_COMPAT_CLIENT_INSTALL_PATH=" + canonical(fixture.steam).string(),
           "SteamAppId=3240220", "SteamGameId=3240220"}},
         false},
        {canonical(fixture.flatpak / "steamapps/compatdata/271590/pfx"),
         WineStore::steam_flatpak,
         "GE-Proton9-1",
         {(canonical(fixture.flatpak) / "compatibilitytools.d/GE-Proton9-1/proton").string(),
          {"run"},
          {"STEAM_COMPAT_DATA_PATH=" +
               canonical(fixture.flatpak / "steamapps/compatdata/271590").string(),
           "STEAM_COMPAT_CLIENT_INSTALL_PATH=" + canonical(fixture.flatpak).string(),
           "SteamAppId=271590", "SteamGameId=271590"}},
         false,
         "com.valvesoftware.Steam"},
        {canonical(home / "Games/gta-lutris"),
         WineStore::lutris,
         "lutris-GE-Proton8-26-x86_64",
         {(fixture.lutris_runner / "bin/wine").string(), {}, {}},
         true},
        {canonical(heroic_data / "pfx"),
         WineStore::heroic,
         "Proton - GE-Proton9-2",
         {(fixture.heroic_proton / "proton").string(),
          {"run"},
          {"STEAM_COMPAT_DATA_PATH=" + heroic_data.string(),
           "STEAM_COMPAT_CLIENT_INSTALL_PATH=" + canonical(fixture.steam).string()}},
         false},
        {canonical(fixture.bottles / "bottles/Empty"), WineStore::bottles, "wine", {}, false},
        {canonical(fixture.bottles / "bottles/Games"),
         WineStore::bottles,
         "caffe-7.20",
         {(fixture.bottles / "runners/caffe-7.20/bin/wine").string(), {}, {}},
         false},
        {canonical(home / ".wine"), WineStore::home, "wine", {}, false},
    };
    const auto found = discover_wine_prefixes(fixture.wine_home(), search);
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i], expected[i]) << i << ": " << found[i].path;
    }
}

TEST(WineDiscovery, WineProgramComesFromTheEnvironmentAndBoundsHold) {
    StoreHome fixture;
    auto home = fixture.wine_home();
    home.wine = "/opt/wine-staging/bin/wine";
    const auto found = discover_wine_prefixes(home, search, {.max_prefixes = 2});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].wine.program, "/opt/wine-staging/bin/wine");
    EXPECT_EQ(found[0].wine_name, "wine");
    EXPECT_EQ(found[1].store, WineStore::steam);
}

TEST(WineDiscovery, AHomeWithoutStoresHasOnlyItsOwnPrefixes) {
    testing::TempDir dir;
    EXPECT_TRUE(discover_wine_prefixes({dir.path(), {}, {}, {}, {}}, search).empty());
    make_prefix(dir / ".wine");
    const auto found =
        discover_wine_prefixes({dir.path(), (dir / "not-made-yet").string(), {}, {}, {}}, search);
    ASSERT_EQ(found.size(), 2u);
    // A WINEPREFIX that Wine has not made yet still counts: Wine makes it.
    EXPECT_EQ(found[0].path, dir / "not-made-yet");
    EXPECT_EQ(found[1].path, fs::canonical(dir / ".wine"));
}

// Configuration that points at the root, climbs out, nests without end or
// is too large is passed over; nothing is followed blindly.
TEST(WineDiscovery, HostileConfigurationIsRefusedOrBounded) {
    testing::TempDir dir;
    const auto home = dir / "home";
    const auto steam = home / ".local/share/Steam";
    fs::create_directories(steam / "steamapps/compatdata/271590");
    fs::create_directory_symlink("/", steam / "steamapps/compatdata/271590/pfx");
    testing::write_file(steam / "steamapps/libraryfolders.vdf",
                        "\"libraryfolders\" { \"1\" { \"path\" \"/\" } \"2\" { \"path\" \"" +
                            (dir / "elsewhere/../../..").string() + "\" } }");
    std::string deep = "\"InstallConfigStore\"";
    for (int i = 0; i < 10000; ++i) {
        deep += " \"k\" {";
    }
    testing::write_file(steam / "config/config.vdf", deep);
    fs::create_directories(steam / "steamapps/compatdata/3240220");
    make_prefix(steam / "steamapps/compatdata/3240220/pfx");
    fs::create_directories(home / ".config/lutris/games");
    testing::write_file(home / ".config/lutris/games/root.yml", "game:\n  prefix: /\n");
    testing::write_file(home / ".config/lutris/games/deep.yml",
                        std::string(5000, '[') + std::string(5000, ']'));
    testing::write_file(home / ".config/lutris/games/huge.yml",
                        "game:\n  prefix: " + (dir / "big").string() + "\n#" +
                            std::string(2 * 1024 * 1024, 'x') + "\n");
    make_prefix(dir / "big");
    testing::write_file(home / ".config/heroic/GamesConfig/deep.json",
                        std::string(100000, '[') + std::string(100000, ']'));
    testing::write_file(home / ".config/heroic/GamesConfig/relative.json",
                        R"({"x": {"winePrefix": "../../etc"}})");
    fs::create_directories(home / ".local/share/bottles/bottles");
    fs::create_directory_symlink("/", home / ".local/share/bottles/bottles/root");
    fs::create_directory_symlink("/", home / ".wine");

    const auto found = discover_wine_prefixes({home, "/", {}, {}, {}}, search);
    // Only the prefix of Enhanced's compatibility data is real; its Proton
    // is unknown (the mapping is too deep to read), so the default Wine runs it.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, fs::canonical(steam / "steamapps/compatdata/3240220/pfx"));
    EXPECT_EQ(found[0].wine, WineCommand{});
}

// A Heroic file nested without end (200 KB, under the size bound) is passed
// over whole while it is read; the files beside it still count. Copying such
// a value once recursed 100 000 levels deep, at every start.
TEST(WineDiscovery, AHeroicFileNestedWithoutEndIsPassedOver) {
    testing::TempDir dir;
    const auto home = dir / "home";
    const auto configs = home / ".config/heroic/GamesConfig";
    const auto game = [&](const std::string& prefix, const std::string& version) {
        return R"({"game": {"winePrefix": ")" + (dir / prefix).string() + R"(", "wineVersion": )" +
               version + "}}";
    };
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    testing::write_file(configs / "deep.json", game("deep", deep));
    testing::write_file(configs / "deep-elsewhere.json", R"({"game": {"winePrefix": ")" +
                                                             (dir / "deep-elsewhere").string() +
                                                             R"(", "other": )" + deep + "}}");
    testing::write_file(configs / "fine.json", game("fine", R"({"name": "wine-ge", "bin": 1})"));
    for (const char* prefix : {"deep", "deep-elsewhere", "fine"}) {
        make_prefix(dir / prefix);
    }
    const auto found = discover_wine_prefixes({home, {}, {}, {}, {}}, search);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, fs::canonical(dir / "fine"));
    EXPECT_EQ(found[0].store, WineStore::heroic);
}

// A prefix is a Flatpak's when that Flatpak's records name it (Flatpak
// Steam's libraries may lie anywhere), or when it or its Wine lies in a
// Flatpak's own folder, whoever names it.
TEST(WineDiscovery, MarksThePrefixesOfFlatpaksSandboxes) {
    testing::TempDir dir;
    const auto home = dir / "home";
    const auto apps = home / ".var/app";
    const auto heroic = [](const fs::path& prefix, const fs::path& bin) {
        return R"({"game": {"winePrefix": ")" + prefix.string() + R"(", "wineVersion": {"bin": ")" +
               bin.string() + R"("}}})";
    };
    // Flatpak Steam with its library on another disk.
    const auto steam = apps / "com.valvesoftware.Steam/.local/share/Steam";
    const auto library = dir / "disk/SteamLibrary";
    fs::create_directories(library / "steamapps");
    testing::write_file(steam / "steamapps/libraryfolders.vdf",
                        R"("libraryfolders" { "1" { "path" ")" + library.string() + R"(" } })");
    make_prefix(library / "steamapps/compatdata/271590/pfx");
    // Flatpak Heroic's records, naming a prefix outside its folder.
    testing::write_file(apps / "com.heroicgameslauncher.hgl/config/heroic/GamesConfig/a.json",
                        heroic(make_prefix(dir / "heroic-prefix"), "/usr/bin/wine"));
    // Native Heroic with a Wine of a Flatpak's, and Lutris with a prefix in one.
    make_program(apps / "net.lutris.Lutris/data/lutris/runners/wine/ge/bin/wine");
    testing::write_file(home / ".config/heroic/GamesConfig/b.json",
                        heroic(make_prefix(dir / "native-heroic"),
                               apps / "net.lutris.Lutris/data/lutris/runners/wine/ge/bin/wine"));
    testing::write_file(
        home / ".config/lutris/games/gta.yml",
        "game:\n  prefix: " + make_prefix(apps / "net.lutris.Lutris/data/prefixes/gta").string() +
            "\n");
    // Flatpak Bottles, and a native bottle linked into a Flatpak's folder.
    make_prefix(apps / "com.usebottles.bottles/data/bottles/bottles/Games");
    testing::write_file(apps / "com.usebottles.bottles/data/bottles/bottles/Games/bottle.yml",
                        "Runner: sys-wine-9.0\n");
    fs::create_directories(home / ".local/share/bottles/bottles");
    fs::create_directory_symlink(make_prefix(apps / "org.example.Other/prefix"),
                                 home / ".local/share/bottles/bottles/Linked");
    testing::write_file(home / ".local/share/bottles/bottles/Linked/bottle.yml", "Runner: x\n");
    make_prefix(home / ".wine");

    std::vector<std::pair<fs::path, std::string>> marks;
    for (const auto& prefix : discover_wine_prefixes({home, {}, {}, {}, {}}, search)) {
        marks.emplace_back(prefix.path, prefix.flatpak_app);
    }
    const auto canonical = [](const fs::path& path) { return fs::canonical(path); };
    const std::vector<std::pair<fs::path, std::string>> expected = {
        {canonical(library / "steamapps/compatdata/271590/pfx"), "com.valvesoftware.Steam"},
        {canonical(apps / "net.lutris.Lutris/data/prefixes/gta"), "net.lutris.Lutris"},
        {canonical(dir / "native-heroic"), "net.lutris.Lutris"},
        {canonical(dir / "heroic-prefix"), "com.heroicgameslauncher.hgl"},
        {canonical(apps / "org.example.Other/prefix"), "org.example.Other"},
        {canonical(apps / "com.usebottles.bottles/data/bottles/bottles/Games"),
         "com.usebottles.bottles"},
        {canonical(home / ".wine"), ""},
    };
    EXPECT_EQ(marks, expected);
    EXPECT_EQ(flatpak_app_of({home, {}, {}, {}, {}}, apps / "x.y/z/../w"), "x.y");
    EXPECT_EQ(flatpak_app_of({home, {}, {}, {}, {}}, apps / ".."), std::nullopt);
    EXPECT_EQ(flatpak_app_of({home, {}, {}, {}, {}}, "wine"), std::nullopt);
}

// Wine runs in no prefix another user owns (a folder left in the shared
// temporary folder or on a removable disk): neither is it listed nor taken.
TEST(WineDiscovery, APrefixOfAnotherUserIsRefused) {
    testing::TempDir dir;
    const auto home = dir / "home";
    make_prefix(home / ".wine");
    make_prefix(dir / "theirs");
    fs::create_directories(home / ".config/lutris/games");
    testing::write_file(home / ".config/lutris/games/gta.yml",
                        "game:\n  prefix: " + (dir / "theirs").string() + "\n");
    ASSERT_EQ(acceptable_prefix(dir / "theirs"), fs::canonical(dir / "theirs"));
    if (chown((dir / "theirs").c_str(), getuid() + 1, getgid()) != 0) {
        GTEST_SKIP() << "only a privileged user can give a folder away";
    }
    EXPECT_EQ(acceptable_prefix(dir / "theirs"), std::nullopt);
    const auto found =
        discover_wine_prefixes({home, (dir / "theirs").string(), {}, {}, {}}, search);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, fs::canonical(home / ".wine"));
}

TEST(WineDiscovery, AcceptablePrefixNeedsAFolderThatLooksLikeOne) {
    testing::TempDir dir;
    make_prefix(dir / "prefix");
    fs::create_directories(dir / "plain");
    testing::write_file(dir / "registry-only/system.reg", "WINE REGISTRY Version 2\n");
    fs::create_directory_symlink(dir / "prefix", dir / "link");
    EXPECT_EQ(acceptable_prefix(dir / "prefix"), fs::canonical(dir / "prefix"));
    EXPECT_EQ(acceptable_prefix(dir / "link"), fs::canonical(dir / "prefix"));
    EXPECT_EQ(acceptable_prefix(dir / "registry-only"), fs::canonical(dir / "registry-only"));
    EXPECT_EQ(acceptable_prefix(dir / "plain"), std::nullopt);
    EXPECT_EQ(acceptable_prefix("/"), std::nullopt);
    EXPECT_EQ(acceptable_prefix("relative"), std::nullopt);
    EXPECT_EQ(acceptable_prefix(dir / "missing"), std::nullopt);

    // A record's folder is where its links lead: a link to the root is the
    // root, and a link loop leads nowhere (unless the folder may be missing).
    fs::create_directory_symlink("/", dir / "to-root");
    fs::create_symlink(dir / "loop", dir / "loop");
    EXPECT_EQ(checked_folder(dir / "to-root"), std::nullopt);
    EXPECT_EQ(checked_folder(dir / "to-root", MissingFolder::allowed), std::nullopt);
    EXPECT_EQ(checked_folder(dir / "loop"), std::nullopt);
    EXPECT_EQ(checked_folder(dir / "loop", MissingFolder::allowed), dir / "loop");
}

}  // namespace
}  // namespace nimbo::stores::linux_edition
