#include <gtest/gtest.h>

#include <random>

#include "platform/linux/registry.hpp"
#include "platform/linux/wine_registry_file.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform::linux_edition {
namespace {

std::vector<std::uint8_t> utf16le(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// A system.reg as Wine writes one, with each kind of value Wine stores.
constexpr std::string_view sample = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Example\\Values] 1700000000
#time=1da0b2c3d4e5f60
@="default"
"Plain"="C:\\Games\\RAGE \"MP\"\tend"
"Unicode"="\x0420\x0430\x0433\x0435"
"Octal"="a\0b\177"
"Expand"=str(2):"%SystemRoot%\\system32"
"Multi"=str(7):"first\0second\0"
"MultiHex"=hex(7):61,00,00,00,62,00,00,00,00,00
"Number"=dword:0000002a
"Binary"=hex:01,02,\
  03,ff,\
  10
"Quad"=hex(b):01,00,00,00,00,00,00,00
"Empty"=hex:
"Broken"=dword:xyz
"AlsoBroken"=hex:1,zz,
this line is not a value
"Unterminated="nothing
"After"="still read"

[Software\\Example\\Values\\Child B] 1700000000
"v"=dword:1

[Software\\Example\\Values\\child a] 1700000000

[Software\\Example\\Values\\Deep\\Below] 1700000000
"v"=dword:2
)";

TEST(WineRegistryFile, ReadsEveryValueFormWineWrites) {
    auto key = read_wine_registry_key(sample, u"SOFTWARE\\example\\VALUES");
    ASSERT_TRUE(key.has_value());
    using T = RegistryValue;
    auto terminated = [](std::u16string text) { return utf16le(text.append(1, u'\0')); };
    const std::vector<std::pair<std::u16string, RegistryValue>> expected = {
        {u"", T{registry_type::sz, terminated(u"default")}},
        {u"Plain", T{registry_type::sz, terminated(u"C:\\Games\\RAGE \"MP\"\tend")}},
        {u"Unicode", T{registry_type::sz, terminated(u"Раге")}},
        {u"Octal", T{registry_type::sz, terminated(std::u16string(u"a\0b\x7f", 4))}},
        {u"Expand", T{registry_type::expand_sz, terminated(u"%SystemRoot%\\system32")}},
        {u"Multi", T{registry_type::multi_sz, terminated(std::u16string(u"first\0second\0", 13))}},
        {u"MultiHex", T{registry_type::multi_sz, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}}},
        {u"Number", T{registry_type::dword, {0x2a, 0, 0, 0}}},
        {u"Binary", T{registry_type::binary, {0x01, 0x02, 0x03, 0xff, 0x10}}},
        {u"Quad", T{registry_type::qword, {1, 0, 0, 0, 0, 0, 0, 0}}},
        {u"Empty", T{registry_type::binary, {}}},
        {u"After", T{registry_type::sz, terminated(u"still read")}},
    };
    EXPECT_EQ(key->values.size(), expected.size());
    for (const auto& [name, value] : expected) {
        const RegistryValue* found = key->find_value(name);
        ASSERT_NE(found, nullptr) << std::string(name.begin(), name.end());
        EXPECT_EQ(*found, value) << std::string(name.begin(), name.end());
    }
    EXPECT_NE(key->find_value(u"plain"), nullptr);
    EXPECT_EQ(key->find_value(u"Broken"), nullptr);
    EXPECT_EQ(key->find_value(u"AlsoBroken"), nullptr);
}

TEST(WineRegistryFile, BuildsTheSubtreeInEnumerationOrder) {
    auto key = read_wine_registry_key(sample, u"Software\\Example\\Values");
    ASSERT_TRUE(key.has_value());
    ASSERT_EQ(key->subkeys.size(), 3u);
    EXPECT_EQ(key->subkeys[0].name, u"child a");
    EXPECT_EQ(key->subkeys[1].name, u"Child B");
    EXPECT_EQ(key->subkeys[2].name, u"Deep");
    ASSERT_NE(key->find_subkey(u"deep"), nullptr);
    EXPECT_NE(key->find_subkey(u"deep")->find_subkey(u"BELOW"), nullptr);

    // A key that only exists as the parent of another one still opens.
    EXPECT_TRUE(read_wine_registry_key(sample, u"Software").has_value());
    EXPECT_FALSE(read_wine_registry_key(sample, u"Software\\Exam").has_value());
    EXPECT_FALSE(read_wine_registry_key(sample, u"Software\\Example\\Values\\Child").has_value());
    EXPECT_FALSE(read_wine_registry_key("", u"Software").has_value());
}

TEST(WineRegistryFile, HeadersWithEscapesAndWindowsLineEnds) {
    const std::string text =
        "WINE REGISTRY Version 2\r\n[A\\\\K\\]ey\\\\\\x0418\\x0433\\x0440\\x0438] 1\r\n"
        "\"v\"=\"x\"\r\n[broken\r\n\"w\"=\"lost\"\r\n";
    auto key = read_wine_registry_key(text, u"a\\k]ey\\игри");
    ASSERT_TRUE(key.has_value());
    ASSERT_NE(key->find_value(u"v"), nullptr);
    EXPECT_EQ(key->find_value(u"v")->data, utf16le(std::u16string(u"x\0", 2)));
    EXPECT_EQ(key->find_value(u"w"), nullptr);
}

// Seeded mutations of a valid file: the reader must neither crash nor hang.
TEST(WineRegistryFile, SurvivesMutatedInput) {
    std::mt19937 random(20260530);
    const std::string alphabet = "[]\\\"@=:,()x0123456789abcdefhstrdwo \t\r\n\xff";
    for (int round = 0; round < 2000; ++round) {
        std::string text(sample);
        const int edits = 1 + static_cast<int>(random() % 12);
        for (int edit = 0; edit < edits; ++edit) {
            const std::size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
                case 0:
                    text.insert(at, 1, alphabet[random() % alphabet.size()]);
                    break;
                case 1:
                    if (at < text.size())
                        text.erase(at, 1 + random() % 8);
                    break;
                case 2:
                    if (at < text.size())
                        text[at] = static_cast<char>(random());
                    break;
                default:
                    text = text.substr(0, at);
                    break;
            }
        }
        for (std::u16string_view path : {u"", u"Software\\Example\\Values", u"Software"}) {
            auto key = read_wine_registry_key(text, path);
            if (key) {
                for (std::uint32_t i = 0; i < key->subkeys.size(); ++i) {
                    (void)key->subkeys[i].find_value(u"v");
                }
            }
        }
    }
}

TEST(LinuxRegistry, OpensKeysOfBothHivesFromThePrefix) {
    testing::TempDir prefix;
    testing::write_file(prefix / "system.reg", std::string(sample));
    testing::write_file(prefix / "user.reg",
                        "WINE REGISTRY Version 2\n\n[Software\\\\User] 1\n\"Name\"=\"me\"\n");
    LinuxRegistry registry(prefix.path());

    auto values = registry.open_key(RegistryRoot::local_machine, u"Software\\Example\\Values");
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ((*values)->subkey_name(0), u"child a");
    EXPECT_EQ((*values)->subkey_name(2), u"Deep");
    EXPECT_EQ((*values)->subkey_name(3), std::unexpected(RegistryError::no_more_items));
    auto below = (*values)->open_subkey(u"DEEP\\below");
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ((*below)->query_value(u"V"), (RegistryValue{registry_type::dword, {2, 0, 0, 0}}));
    EXPECT_EQ((*below)->query_value(u"missing"), std::unexpected(RegistryError::file_not_found));
    EXPECT_EQ((*values)->open_subkey(u"Nope").error(), RegistryError::file_not_found);

    EXPECT_TRUE(registry.open_key(RegistryRoot::current_user, u"software\\user").has_value());
    EXPECT_FALSE(registry.open_key(RegistryRoot::current_user, u"Software\\Example").has_value());
    EXPECT_EQ(registry.open_key(RegistryRoot::local_machine, u"Software\\Missing").error(),
              RegistryError::file_not_found);
}

TEST(LinuxRegistry, MissingHiveIsAKeyThatCannotBeOpened) {
    testing::TempDir prefix;
    LinuxRegistry registry(prefix.path());
    EXPECT_EQ(registry.open_key(RegistryRoot::local_machine, u"Software").error(),
              RegistryError::file_not_found);
    std::filesystem::create_directory(prefix / "user.reg");
    EXPECT_FALSE(registry.open_key(RegistryRoot::current_user, u"Software").has_value());
}

TEST(LinuxRegistry, DefaultsToTheWinePrefixOfTheEnvironment) {
    testing::TempDir prefix;
    testing::write_file(prefix / "system.reg", std::string(sample));
    const char* saved = std::getenv("WINEPREFIX");
    const std::string previous = saved ? saved : "";
    setenv("WINEPREFIX", prefix.path().c_str(), 1);
    LinuxRegistry registry;
    const bool opened =
        registry.open_key(RegistryRoot::local_machine, u"Software\\Example").has_value();
    saved ? setenv("WINEPREFIX", previous.c_str(), 1) : unsetenv("WINEPREFIX");
    EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace nimbo::platform::linux_edition
