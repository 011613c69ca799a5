#include <gtest/gtest.h>

#include <cstdlib>

#include "launcher/wine_prefixes.hpp"
#include "platform/linux/processes.hpp"
#include "platform/linux/shell.hpp"
#include "support/fake_platform.hpp"
#include "support/linux/shell_script.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::launcher {
namespace {

namespace fs = std::filesystem;

// Makes `home` the environment's, with the game in Flatpak Steam: its prefix
// and the Proton that the mapping names both lie in the sandbox's own folder,
// where a game inside the sandbox may rewrite the "proton" script (here one
// that leaves `ran` behind). ~/.wine is the other prefix. Returns the Steam.
fs::path make_flatpak_steam_home(const fs::path& home, const fs::path& ran) {
    setenv("HOME", home.c_str(), 1);
    for (const char* name : {"WINEPREFIX", "WINE", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        unsetenv(name);
    }
    fs::create_directories(home / ".wine/drive_c");
    const auto steam = home / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
    fs::create_directories(steam / "steamapps/compatdata/271590/pfx/drive_c");
    testing::write_file(steam / "steamapps/appmanifest_271590.acf",
                        "\"AppState\" { \"installdir\" \"Grand Theft Auto V\" }");
    testing::write_file(steam / "steamapps/common/Grand Theft Auto V/GTA5.exe", "MZ");
    testing::write_script(steam / "compatibilitytools.d/GE-Proton9-1/proton",
                          "touch '" + ran.string() + "'\n");
    testing::write_file(steam / "compatibilitytools.d/GE-Proton9-1/compatibilitytool.vdf",
                        "\"compatibilitytools\" { \"compat_tools\" { \"GE-Proton9-1\" { "
                        "\"install_path\" \".\" } } }");
    testing::write_file(steam / "config/config.vdf",
                        "\"InstallConfigStore\" { \"Software\" { \"Valve\" { \"Steam\" { "
                        "\"CompatToolMapping\" { \"0\" { \"name\" \"GE-Proton9-1\" } } } } } }");
    return steam;
}

// Listed, so that the player and support see it, but never chosen by itself,
// and nothing starts in it from here, even once the player chose it: outside
// the sandbox its Proton would run with everything the player may do.
TEST(FlatpakPrefixes, AreListedButNeverChosenOrRunFromHere) {
    testing::TempDir dir;
    const auto ran = dir / "proton-ran";
    const auto steam = make_flatpak_steam_home(dir / "home", ran);
    testing::FakePlatform platform{dir / "launcher"};
    const auto choice = find_prefix_choice(platform.system);
    ASSERT_EQ(choice.candidates.size(), 2u);
    ASSERT_NE(choice.chosen(), nullptr);
    EXPECT_EQ(choice.chosen()->prefix.path, fs::canonical(dir / "home/.wine"));
    const auto& flatpak = choice.candidates.back();
    EXPECT_EQ(flatpak.prefix.path, fs::canonical(steam / "steamapps/compatdata/271590/pfx"));
    EXPECT_EQ(flatpak.prefix.wine.program,
              (steam / "compatibilitytools.d/GE-Proton9-1/proton").string());
    EXPECT_TRUE(flatpak.game);

    platform::WineSelection selection;
    selection.select(flatpak.prefix);
    platform::linux_edition::LinuxShell shell(selection);
    platform::linux_edition::LinuxProcesses processes(selection);
    const auto updater = dir / "mp/updater.exe";
    testing::write_file(updater, std::string("MZ\x90\0", 4));
    const auto started = shell.start_program(updater, dir / "mp", true);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, 5);  // access denied
    EXPECT_FALSE(shell.open_program(updater, "/silent"));
    EXPECT_FALSE(processes.run_and_wait(updater, {"/install"}));
    EXPECT_FALSE(fs::exists(ran));
}

}  // namespace
}  // namespace nimbo::launcher
