#include "launcher/wine_prefixes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "launcher/discovery.hpp"
#include "launcher/install.hpp"
#include "launcher/launch.hpp"
#include "launcher/logging.hpp"
#include "platform/linux/processes.hpp"
#include "platform/linux/registry.hpp"
#include "platform/linux/shell.hpp"
#include "platform/linux/windows_paths.hpp"
#include "support/child_process.hpp"
#include "support/fake_platform.hpp"
#include "support/linux/shell_script.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::launcher {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;
using platform::WinePrefix;
using platform::WineStore;
using testing::string_value;
using testing::TestRegistryKey;

PrefixCandidate candidate_in(const fs::path& path, WineStore store, bool game = false) {
    PrefixCandidate candidate;
    candidate.prefix.path = path;
    candidate.prefix.store = store;
    candidate.game = game;
    return candidate;
}

const std::u16string uninstall = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A Wine prefix made for a test in `folder`/prefix, with the registry and
// drive C: the test writes.
struct TestPrefix {
    explicit TestPrefix(const fs::path& folder) : parts(testing::make_edition_parts(folder)) {
        drive_c = parts.machine->make_drive_c();
    }
    fs::path path() const { return drive_c.parent_path().parent_path(); }
    void machine_keys(const std::vector<TestRegistryKey>& keys) {
        parts.machine->write_registry(RegistryRoot::local_machine, keys);
    }
    // The game's executable at `folder` below drive C: ("/" between components).
    void game_at(const std::string& folder, const std::string& file = "GTA5.exe") {
        testing::write_file(drive_c / folder / file, "MZ");
    }
    // The multiplayer client registered in the prefix, installed in C:\RAGEMP.
    TestRegistryKey client_entry() {
        testing::write_recording_program(drive_c / "RAGEMP/updater.exe");
        return {uninstall + u"\\RAGE Multiplayer",
                {string_value("DisplayName", "RAGE Multiplayer"),
                 string_value("InstallLocation", "C:\\RAGEMP")}};
    }

    testing::EditionParts parts;
    fs::path drive_c;
};

TEST(WinePrefixes, WhatEachPrefixHoldsComesFromItsRegistryAndDriveC) {
    testing::TempDir dir;
    testing::FakePlatform platform{dir.path()};
    struct Case {
        std::string name;
        std::function<void(TestPrefix&)> make;
        bool store_has_game;
        bool game;
        bool client;
    };
    const std::vector<Case> cases = {
        {"rockstar launcher and client",
         [](TestPrefix& p) {
             p.game_at("Games/GTA V");
             p.machine_keys({{u"SOFTWARE\\WOW6432Node\\Rockstar Games\\Grand Theft Auto V",
                              {string_value("InstallFolder", "C:\\games\\gta v")}},
                             p.client_entry()});
         },
         false, true, true},
        {"steam's key with the GTAV subfolder",
         [](TestPrefix& p) {
             p.game_at("Program Files (x86)/Steam/steamapps/common/Grand Theft Auto V/x", "y");
             p.game_at("Steam/common/Grand Theft Auto V", "gta5.exe");
             p.machine_keys({{u"SOFTWARE\\WOW6432Node\\Rockstar Games\\GTAV",
                              {string_value("InstallFolderSteam",
                                            "C:\\Steam\\common\\Grand Theft Auto V\\GTAV")}}});
         },
         false, true, false},
        {"epic's folder without any key",
         [](TestPrefix& p) { p.game_at("Program Files/Epic Games/GTAV", "PlayGTAV.exe"); }, false,
         true, false},
        {"a key naming a folder without the game",
         [](TestPrefix& p) {
             fs::create_directories(p.drive_c / "Empty");
             p.machine_keys({{u"SOFTWARE\\WOW6432Node\\Rockstar Games\\Grand Theft Auto V",
                              {string_value("InstallFolder", "C:\\Empty")}},
                             p.client_entry()});
         },
         false, false, true},
        {"an empty prefix", [](TestPrefix&) {}, false, false, false},
        {"the store's manifest", [](TestPrefix&) {}, true, true, false},
    };
    std::vector<WinePrefix> prefixes;
    std::vector<std::unique_ptr<TestPrefix>> made;
    for (const auto& c : cases) {
        made.push_back(std::make_unique<TestPrefix>(dir / c.name));
        c.make(*made.back());
        prefixes.push_back({made.back()->path(), WineStore::steam, "wine", {}, c.store_has_game});
    }
    const auto examined = examine_prefixes(platform.system, prefixes);
    ASSERT_EQ(examined.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(examined[i].game, cases[i].game) << cases[i].name;
        EXPECT_EQ(examined[i].client, cases[i].client) << cases[i].name;
        EXPECT_EQ(examined[i].prefix, prefixes[i]) << cases[i].name;
    }
}

TEST(WinePrefixes, TheOrderOfChoice) {
    const auto candidate = [](const char* path, WineStore store, bool game, bool client) {
        auto made = candidate_in(path, store, game);
        made.client = client;
        return made;
    };
    std::vector<PrefixCandidate> candidates = {
        candidate("/home", WineStore::home, false, false),
        candidate("/environment", WineStore::environment, false, false),
        candidate("/lutris", WineStore::lutris, false, false),
        candidate("/steam-game", WineStore::steam, true, false),
        candidate("/bottles-client", WineStore::bottles, false, true),
        candidate("/home-both", WineStore::home, true, true),
        candidate("/heroic-game", WineStore::heroic, true, false),
        candidate("/steam-both", WineStore::steam, true, true),
    };
    order_prefixes(candidates);
    std::vector<std::string> order;
    for (const auto& c : candidates) {
        order.push_back(c.prefix.path.string());
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"/home-both", "/steam-both", "/steam-game", "/heroic-game",
                                        "/environment", "/lutris", "/bottles-client", "/home"}));
}

TEST(WinePrefixes, TheSavedChoiceWinsWhileItIsThere) {
    testing::TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "picked");
    const auto ordered = [&] {
        return std::vector<PrefixCandidate>{candidate_in(dir / "a", WineStore::steam, true),
                                            candidate_in(dir / "b", WineStore::home)};
    };
    const auto picked = [&](const fs::path& folder) -> std::optional<PrefixCandidate> {
        if (folder != dir / "picked") {
            return std::nullopt;
        }
        return candidate_in(folder, WineStore::folder);
    };
    const auto chosen_path = [](const PrefixChoice& choice) {
        return choice.chosen() ? choice.chosen()->prefix.path : fs::path();
    };

    auto none = choose_prefix(ordered(), std::nullopt, picked);
    EXPECT_EQ(chosen_path(none), dir / "a");
    EXPECT_EQ(none.gone, std::nullopt);

    auto saved = choose_prefix(ordered(), dir / "b", picked);
    EXPECT_EQ(chosen_path(saved), dir / "b");
    EXPECT_EQ(saved.candidates.size(), 2u);

    auto folder = choose_prefix(ordered(), dir / "picked", picked);
    EXPECT_EQ(chosen_path(folder), dir / "picked");
    EXPECT_EQ(folder.candidates.size(), 3u);

    auto gone = choose_prefix(ordered(), dir / "removed", picked);
    EXPECT_EQ(chosen_path(gone), dir / "a");
    EXPECT_EQ(gone.gone, dir / "removed");

    EXPECT_EQ(choose_prefix({}, std::nullopt, picked).chosen(), nullptr);
}

TEST(WinePrefixes, TheChoiceFileIsReplacedWhole) {
    testing::TempDir dir;
    const auto file = dir / "choice.json";
    EXPECT_EQ(read_chosen_prefix(file), std::nullopt);
    ASSERT_TRUE(save_chosen_prefix(file, "/home/player/Games/gta"));
    ASSERT_TRUE(save_chosen_prefix(file, "/home/player/.wine"));
    EXPECT_EQ(read_chosen_prefix(file), fs::path("/home/player/.wine"));
    EXPECT_FALSE(fs::exists(dir / "choice.json.part"));
    for (const char* text :
         {"", "not json", "[]", R"({"winePrefix": 3})", R"({"winePrefix": "relative"})"}) {
        testing::write_file(file, text);
        EXPECT_EQ(read_chosen_prefix(file), std::nullopt) << text;
    }
    EXPECT_FALSE(save_chosen_prefix(dir / "missing/choice.json", "/x"));
    // A folder in the file's place is never replaced.
    fs::create_directories(dir / "folder.json/inside");
    EXPECT_FALSE(save_chosen_prefix(dir / "folder.json", "/x"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.json/inside"));
    EXPECT_FALSE(fs::exists(dir / "folder.json.part"));
}

// The environment of the test process points at a home made by the test.
struct TestHome {
    testing::TempDir dir;
    fs::path home = dir / "home";
    explicit TestHome() {
        fs::create_directories(home);
        fs::create_directories(dir / "launcher");
        setenv("HOME", home.c_str(), 1);
        for (const char* name : {"WINEPREFIX", "WINE", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            unsetenv(name);
        }
    }
};

TEST(WinePrefixes, StartChoosesTheGamesPrefixAndFallsBackWhenTheSavedOneIsGone) {
    TestHome home;
    testing::FakePlatform platform{home.dir / "launcher"};
    TestPrefix dot_wine(home.home / "dot");
    fs::rename(dot_wine.path(), home.home / ".wine");
    TestPrefix lutris(home.home / "Games/gta");
    lutris.game_at("Program Files/Rockstar Games/Grand Theft Auto V");
    testing::write_file(home.home / ".config/lutris/games/gta.yml",
                        "game:\n  prefix: " + lutris.path().string() + "\n");

    auto first = choose_prefix_at_start(platform.system);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, fs::canonical(lutris.path()));
    EXPECT_EQ(first->store, WineStore::lutris);

    ASSERT_TRUE(save_chosen_prefix(home.dir.path() / "launcher" / chosen_prefix_file_name,
                                   home.home / ".wine"));
    EXPECT_EQ(choose_prefix_at_start(platform.system)->path, fs::canonical(home.home / ".wine"));

    fs::remove_all(home.home / ".wine");
    EXPECT_EQ(choose_prefix_at_start(platform.system)->path, fs::canonical(lutris.path()));

    const auto log = testing::read_file(home.dir.path() / "launcher" / general_log_name);
    const std::string using_lutris =
        "wine prefix: using " + fs::canonical(lutris.path()).string() + " (lutris, wine), game\n";
    EXPECT_NE(log.find(using_lutris), std::string::npos) << log;
    EXPECT_NE(
        log.find("wine prefix: the chosen prefix " + (home.home / ".wine").string() +
                 " is gone; using " + fs::canonical(lutris.path()).string() + " (lutris, wine)\n"),
        std::string::npos)
        << log;

    const auto line = prefix_json_line(find_prefix_choice(platform.system).candidates.front());
    EXPECT_EQ(
        line,
        R"({"path":")" + fs::canonical(lutris.path()).string() +
            R"(","store":"lutris","wine":"wine","wineName":"wine","game":true,"client":false,)"
            R"("chosen":true})");
}

// The whole way through a chosen Proton prefix: the client registered there
// is found through its registry, the runtime installer and the updater run
// through that prefix's Proton, and the resource cache removed is that
// prefix's.
TEST(WinePrefixes, InstallAndPlayRunThroughTheChosenPrefixesWine) {
    testing::TempDir dir;
    TestPrefix prefix(dir / "compatdata/271590");
    fs::rename(prefix.path(), dir / "compatdata/271590/pfx");
    const auto pfx = dir / "compatdata/271590/pfx";
    const auto drive_c = pfx / "drive_c";
    testing::write_file(drive_c / "RAGEMP/updater.exe", std::string("MZ\x90\0", 4));
    testing::write_file(drive_c / "RAGEMP/redist/VC_redist.x64.exe", std::string("MZ\x90\0", 4));
    const std::string cache = "0f5e3c2a9b8d7e6f1a2b3c4d5e6f7a8b";
    testing::write_file(drive_c / "RAGEMP/client_resources" / cache / "x.js", "old");
    testing::write_file(pfx / "system.reg",
                        "WINE REGISTRY Version 2\n\n"
                        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"
                        "RAGE Multiplayer] 1\n\"DisplayName\"=\"RAGE Multiplayer\"\n"
                        "\"InstallLocation\"=\"C:\\\\RAGEMP\"\n");
    const auto record = dir / "proton.log";
    testing::write_script(dir / "Proton 9.0/proton",
                          "{ printf '%s|' \"$@\"; printf '%s|%s|%s\\n' \"$WINEPREFIX\" "
                          "\"$STEAM_COMPAT_DATA_PATH\" \"$(pwd -P)\"; } >> '" +
                              record.string() + "'\n");

    platform::WineSelection selection;
    selection.select(
        WinePrefix{pfx,
                   WineStore::steam,
                   "Proton 9.0",
                   {(dir / "Proton 9.0/proton").string(),
                    {"run"},
                    {"STEAM_COMPAT_DATA_PATH=" + (dir / "compatdata/271590").string()}},
                   true});
    testing::FakeFiles files;
    files.executable = dir / "launcher/nimbo-launcher";
    testing::RecordingMessageBox box;
    platform::linux_edition::LinuxShell shell(selection);
    platform::linux_edition::LinuxRegistry registry(selection);
    platform::linux_edition::LinuxProcesses processes(selection);
    platform::linux_edition::LinuxWindowsPaths paths(selection);
    auto ipc = testing::make_edition_parts(dir / "unused").local_ipc;
    platform::System system{files, box, shell, registry, processes, *ipc, paths};

    ASSERT_TRUE(check_rage_installed(system));
    const auto install_dir = resolve_install_dir(system, InstallSource::registered);
    ASSERT_TRUE(install_dir);
    ASSERT_TRUE(ensure_vc_runtime(system, *install_dir));
    ASSERT_TRUE(launch_rage(system, {"play.nimbo.test", 22005}, {"play.nimbo.test", cache}));
    const auto lines = [&] {
        const auto text = testing::read_file(record);
        return std::count(text.begin(), text.end(), '\n');
    };
    for (int i = 0; i < 500 && lines() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto native = fs::canonical(*install_dir);
    EXPECT_EQ(testing::read_file(record),
              "run|" + (*install_dir / "redist/VC_redist.x64.exe").string() +
                  "|/install|/quiet|/norestart|" + pfx.string() + "|" +
                  (dir / "compatdata/271590").string() + "|" +
                  fs::canonical(fs::current_path()).string() +
                  "\n"
                  "run|" +
                  (*install_dir / "updater.exe").string() + "|" + pfx.string() + "|" +
                  (dir / "compatdata/271590").string() + "|" + native.string() + "\n");
    EXPECT_FALSE(fs::exists(drive_c / "RAGEMP/client_resources" / cache));
    EXPECT_TRUE(box.shown().empty());
}

}  // namespace
}  // namespace nimbo::launcher
