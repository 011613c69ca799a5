#include "launcher/discovery.hpp"

#include <gtest/gtest.h>

#include "launcher/registry_text.hpp"
#include "launcher/uninstall_entry.hpp"
#include "support/fake_app.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view uninstall_64 = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr std::string_view uninstall_32 =
    "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Text in Wine's escaped form.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string quoted(std::string_view text) {
    return "\"" + escaped(text) + "\"";
}

// One uninstall entry: its key below an uninstall root and its value lines.
struct Entry {
    std::string_view root;
    std::string subkey;
    std::vector<std::string> values;
};

Entry rage_entry(std::string_view root, std::string subkey, std::vector<std::string> values) {
    values.insert(values.begin(), "\"DisplayName\"=\"RAGE Multiplayer\"");
    return {root, std::move(subkey), std::move(values)};
}

std::string value(std::string_view name, std::string_view text) {
    return quoted(name) + "=" + quoted(text);
}

struct DiscoveryTest : ::testing::Test {
    testing::TempDir dir;
    testing::FakePlatform platform{dir.path()};
    fs::path drive_c = platform.prefix / "dosdevices/c:";

    DiscoveryTest() {
        fs::create_directories(platform.prefix / "drive_c");
        fs::create_directories(platform.prefix / "dosdevices");
        fs::create_directory_symlink("../drive_c", drive_c);
    }

    void write_hive(std::string_view file, const std::vector<Entry>& entries) {
        std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
        for (const auto& entry : entries) {
            text += "[" + escaped(entry.root) + "\\\\" + entry.subkey + "] 1700000000\n#time=1\n";
            for (const auto& line : entry.values) {
                text += line + "\n";
            }
            text += "\n";
        }
        testing::write_file(platform.prefix / file, text);
    }

    // Creates the folder below C:\ (optionally with "updater.exe") and returns its native path.
    fs::path folder(std::string_view below_c, bool with_updater = true) {
        const fs::path native = drive_c / below_c;
        fs::create_directories(native);
        if (with_updater) {
            testing::write_file(native / "updater.exe", "MZ");
        }
        return native;
    }

    std::optional<fs::path> registered() { return find_registered_install_dir(platform.system); }
};

TEST_F(DiscoveryTest, DisplayNameMustBeExactlyRageMultiplayerInAnyCase) {
    const auto games = folder("Games/RAGEMP");
    const std::pair<std::string, bool> names[] = {
        {"RAGE Multiplayer", true},     {"rage multiplayer", true},
        {"RAGE MULTIPLAYER", true},     {"RAGE Multiplayer ", false},
        {" RAGE Multiplayer", false},   {"RAGE Multiplayer 1.1", false},
        {"RAGE Multiplayer\\n", false}, {"RAGE", false},
    };
    for (const auto& [name, matches] : names) {
        write_hive("system.reg", {{uninstall_64,
                                   "RAGEMP",
                                   {"\"DisplayName\"=\"" + name + "\"",
                                    value("InstallLocation", "C:\\Games\\RAGEMP")}}});
        EXPECT_EQ(registered(), matches ? std::optional(drive_c / "Games/RAGEMP") : std::nullopt)
            << name;
        EXPECT_EQ(check_rage_installed(platform.system), matches) << name;
    }
    // Only string types count as text.
    write_hive(
        "system.reg",
        {{uninstall_64,
          "RAGEMP",
          {"\"DisplayName\"=hex:52,00,41,00", value("InstallLocation", "C:\\Games\\RAGEMP")}}});
    EXPECT_EQ(registered(), std::nullopt);
}

TEST_F(DiscoveryTest, CandidatesInOrderInstallLocationUninstallStringDisplayIcon) {
    folder("Games/RAGEMP");
    folder("Games/RAGE,MP");
    folder("Program Files/RAGEMP");
    folder("Installed");
    struct Case {
        std::vector<std::string> values;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {{value("InstallLocation", " \"C:\\Installed\" \t"),
          value("UninstallString", "C:\\Games\\RAGEMP\\uninstall.exe")},
         drive_c / "Installed"},
        {{value("InstallLocation", ""),
          value("UninstallString", "  \"C:\\Games\\RAGEMP\\uninstall.exe\" /S")},
         drive_c / "Games/RAGEMP"},
        {{value("InstallLocation", "C:\\Stale"),
          value("UninstallString", "C:\\Games\\RAGEMP\\uninstall.exe /S")},
         drive_c / "Games/RAGEMP"},
        {{value("UninstallString", "\"C:\\Games\\RAGEMP\\uninstall.exe")},
         drive_c / "Games/RAGEMP"},
        // Unquoted paths end at the first white space: "C:\Program" has the drive as parent.
        {{value("UninstallString", "C:\\Program Files\\RAGEMP\\uninstall.exe")}, drive_c},
        {{value("UninstallString", "uninstall.exe")}, std::nullopt},
        {{value("UninstallString", "C:\\Stale\\uninstall.exe"),
          value("DisplayIcon", "\"C:\\Games\\RAGEMP\\ragemp_v.exe\",0")},
         drive_c / "Games/RAGEMP"},
        {{value("DisplayIcon", "C:\\Games\\RAGE,MP\\ragemp_v.exe")}, drive_c / "Games/RAGE,MP"},
        {{value("DisplayIcon", "\"C:\\Games\\RAGE,MP\\ragemp_v.exe\",0")},
         drive_c / "Games/RAGE,MP"},
        {{value("DisplayIcon", "C:\\Games\\RAGEMP\\ragemp_v.exe")}, drive_c / "Games/RAGEMP"},
        {{value("DisplayIcon", "C:\\Stale\\ragemp_v.exe,0")}, std::nullopt},
        // Expandable strings are taken as written.
        {{"\"InstallLocation\"=str(2):\"%ProgramFiles%\\\\RAGEMP\"",
          value("DisplayIcon", "C:\\Installed\\x.exe")},
         drive_c / "Installed"},
        {{}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        write_hive("system.reg", {rage_entry(uninstall_64, "RAGEMP", cases[i].values)});
        EXPECT_EQ(registered(), cases[i].expected) << "case " << i;
    }
}

TEST_F(DiscoveryTest, ExpandableLocationIsNotExpanded) {
    const auto literal = folder("%GAMES%/RAGEMP");
    folder("Games/RAGEMP");
    write_hive("system.reg",
               {rage_entry(uninstall_64, "RAGEMP",
                           {"\"InstallLocation\"=str(2):\"C:\\\\%GAMES%\\\\RAGEMP\""})});
    EXPECT_EQ(registered(), literal);
}

TEST_F(DiscoveryTest, FirstEntryThatNamesAFolderDecidesEvenWithoutUpdater) {
    folder("A", /*with_updater=*/false);
    folder("B");
    folder("C");
    // Subkeys are read in the registry's order: "0 broken" first, then "RAGE", then "zeta".
    write_hive("system.reg",
               {rage_entry(uninstall_64, "zeta", {value("InstallLocation", "C:\\C")}),
                rage_entry(uninstall_64, "0 broken", {value("InstallLocation", "C:\\Missing")}),
                rage_entry(uninstall_64, "RAGE", {value("InstallLocation", "C:\\A")}),
                rage_entry(uninstall_32, "RAGE", {value("InstallLocation", "C:\\B")})});
    write_hive("user.reg", {rage_entry(uninstall_64, "RAGE", {value("InstallLocation", "C:\\B")})});
    EXPECT_EQ(registered(), drive_c / "A");
    EXPECT_EQ(resolve_install_dir(platform.system, InstallSource::Registered), std::nullopt);
    EXPECT_FALSE(check_rage_installed(platform.system));

    // Without that entry the 32-bit view comes next, before the user's own keys.
    write_hive("system.reg",
               {rage_entry(uninstall_32, "RAGE", {value("InstallLocation", "C:\\B")}),
                rage_entry(uninstall_64, "zeta", {value("InstallLocation", "C:\\Missing")})});
    write_hive("user.reg", {rage_entry(uninstall_64, "RAGE", {value("InstallLocation", "C:\\C")})});
    EXPECT_EQ(resolve_install_dir(platform.system, InstallSource::Registered), drive_c / "B");
}

TEST_F(DiscoveryTest, MissingRootsArePassedOver) {
    const auto games = folder("Games/RAGEMP");
    write_hive("user.reg",
               {rage_entry(uninstall_64, "RAGE", {value("InstallLocation", "C:\\games\\ragemp")})});
    EXPECT_EQ(resolve_install_dir(platform.system, InstallSource::Registered), games);

    write_hive("system.reg", {{"Software\\Wine", "Drives", {value("a", "b")}}});
    EXPECT_EQ(resolve_install_dir(platform.system, InstallSource::Registered), games);
    EXPECT_TRUE(check_rage_installed(platform.system));
}

TEST_F(DiscoveryTest, SubkeyNamesThatAreNotUtf16AreSkipped) {
    folder("A");
    folder("B");
    write_hive("system.reg",
               {rage_entry(uninstall_64, "\\xd800bad", {value("InstallLocation", "C:\\A")}),
                rage_entry(uninstall_64, "good", {value("InstallLocation", "C:\\B")})});
    EXPECT_EQ(registered(), drive_c / "B");
}

TEST_F(DiscoveryTest, UpdaterMustBeARegularFile) {
    const auto games = folder("Games/RAGEMP", /*with_updater=*/false);
    fs::create_directory(games / "updater.exe");
    write_hive("system.reg",
               {rage_entry(uninstall_64, "RAGE", {value("InstallLocation", "C:\\Games\\RAGEMP")})});
    EXPECT_EQ(registered(), games);
    EXPECT_FALSE(check_rage_installed(platform.system));

    fs::create_directories(dir / "mp/updater.exe");
    EXPECT_FALSE(check_rage_installed(platform.system));
}

TEST_F(DiscoveryTest, LauncherLocalInstallIsTheMpFolderBesideTheExecutable) {
    EXPECT_FALSE(check_rage_installed(platform.system));
    testing::write_file(dir / "mp/updater.exe", "MZ");
    EXPECT_EQ(resolve_install_dir(platform.system, InstallSource::LauncherLocal), dir / "mp");
    EXPECT_TRUE(check_rage_installed(platform.system));

    // Through a link to the file, too.
    fs::rename(dir / "mp/updater.exe", dir / "real.exe");
    fs::create_symlink(dir / "real.exe", dir / "mp/updater.exe");
    EXPECT_TRUE(check_rage_installed(platform.system));

    platform.files.executable.reset();
    EXPECT_EQ(resolve_install_dir(platform.system, InstallSource::LauncherLocal), std::nullopt);
    EXPECT_FALSE(check_rage_installed(platform.system));
}

TEST(RegistryText, StringTypesOnlyWithTheirRules) {
    using platform::RegistryValue;
    namespace type = platform::registry_type;
    auto bytes = [](std::u16string_view text) {
        std::vector<std::uint8_t> out;
        for (char16_t unit : text) {
            out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            out.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        return out;
    };
    EXPECT_EQ(registry_text({type::sz, bytes(std::u16string(u"C:\\Ігри\0\0", 9))}), "C:\\Ігри");
    EXPECT_EQ(registry_text({type::expand_sz, bytes(std::u16string(u"%A%\\b\0", 6))}), "%A%\\b");
    EXPECT_EQ(registry_text({type::multi_sz, bytes(std::u16string(u"one\0two\0\0", 9))}),
              "one\ntwo");
    EXPECT_EQ(registry_text({type::sz, bytes(std::u16string{u'x', 0xDC00, u'\0'})}),
              "x\xEF\xBF\xBD");
    EXPECT_EQ(registry_text({type::sz, {0x41, 0x00, 0x42}}), "A");  // an odd last byte is no unit
    EXPECT_EQ(registry_text({type::sz, {}}), "");
    EXPECT_EQ(registry_text({type::dword, {1, 0, 0, 0}}), std::nullopt);
    EXPECT_EQ(registry_text({type::binary, bytes(u"text")}), std::nullopt);
}

}  // namespace
}  // namespace nimbo::launcher
