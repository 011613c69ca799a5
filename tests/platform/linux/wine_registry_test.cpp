#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/case_fold.hpp"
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

// A section belongs to a wanted key by its unescaped components, however the
// header spells them; a header that parts from the path anywhere, or never
// closes, adds nothing. Two keys are read at once, so that the header of one
// is still read after it has parted from the other.
TEST(WineRegistryFile, MatchesHeadersByTheirUnescapedComponents) {
    struct Case {
        std::string_view header;
        bool example;
        bool other;
    };
    const Case cases[] = {
        {"[Software\\\\Example] 1", true, false},
        {"[\\x0053oftware\\\\EXAMPLE] 1", true, false},
        {"[\\\\Software\\\\\\\\Example\\\\] 1", true, false},
        {"[Software\\x005cExample] 1", true, false},
        {"[Software\\\\Other\\\\Example] 1", false, true},
        {"[Software\\\\Examples] 1", false, false},
        {"[Software\\\\Exampl] 1", false, false},
        {"[Other\\\\Software\\\\Example] 1", false, false},
        {"[Software\\\\Example 1", false, false},
    };
    const std::u16string_view paths[] = {u"software\\example", u"SOFTWARE\\other"};
    for (const auto& [header, example, other] : cases) {
        SCOPED_TRACE(header);
        const std::string text =
            "WINE REGISTRY Version 2\n" + std::string(header) + "\n\"v\"=dword:1\n";
        const auto keys = read_wine_registry_keys(text, paths);
        ASSERT_EQ(keys[0].has_value(), example);
        if (example) {
            EXPECT_NE(keys[0]->find_value(u"v"), nullptr);
        }
        EXPECT_EQ(keys[1].has_value(), other);
    }
}

// A key's names, values and subkeys, in order, as text.
std::string dump(const WineRegistryKey& key) {
    std::string out = "[" + std::string(key.name.begin(), key.name.end()) + "]";
    for (const auto& [name, value] : key.values) {
        out += std::string(name.begin(), name.end()) + "=" + std::to_string(value.type) + ":";
        for (auto byte : value.data) {
            out += std::to_string(byte) + ",";
        }
    }
    for (const auto& subkey : key.subkeys) {
        out += dump(subkey);
    }
    return out + "/";
}

// One pass for several keys, nested ones among them, gives each key as a
// pass of its own would; a key keeps its name as the file spells it.
TEST(WineRegistryFile, ReadsSeveralKeysInOnePass) {
    const std::u16string_view paths[] = {u"Software\\Example\\Values", u"software",
                                         u"SOFTWARE\\EXAMPLE\\VALUES\\deep", u"Software\\Missing",
                                         u""};
    const auto keys = read_wine_registry_keys(sample, paths);
    ASSERT_EQ(keys.size(), std::size(paths));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        const auto alone = read_wine_registry_key(sample, paths[i]);
        ASSERT_EQ(keys[i].has_value(), alone.has_value());
        if (alone) {
            EXPECT_EQ(dump(*keys[i]), dump(*alone));
        }
    }
    EXPECT_FALSE(keys[3].has_value());
    EXPECT_EQ(keys[2]->name, u"Deep");
    ASSERT_NE(keys[1]->find_subkey(u"example"), nullptr);
    EXPECT_EQ(dump(*keys[1]->find_subkey(u"example")->find_subkey(u"values")), dump(*keys[0]));
}

// A file read in pieces, cut wherever piece_end allows, gives the keys the
// whole file gives. Hex data ending in "\\" takes the next line, even a
// header, so no cut may fall between the two.
TEST(WineRegistryFile, ReadsAFileInPieces) {
    const std::string text = std::string(sample) +
                             "\n[Software\\\\Example\\\\Values\\\\Tail] 1\n\"h\"=hex:01,\\\n"
                             "[Software\\\\Example\\\\Values\\\\Taken] 1\n\"t\"=dword:1\n\r\n"
                             "[Software\\\\Example\\\\Values\\\\Last] 1\n\"l\"=hex:02,\\\n  03\n";
    const std::u16string_view paths[] = {u"Software\\Example\\Values", u""};
    const auto whole = read_wine_registry_keys(text, paths);
    for (const std::size_t step : {1, 7, 64}) {
        SCOPED_TRACE(step);
        WineRegistryReader reader(paths);
        std::string unread;
        for (std::size_t at = 0; at < text.size(); at += step) {
            unread += text.substr(at, step);
            const std::size_t end = WineRegistryReader::piece_end(unread);
            reader.read(std::string_view(unread).substr(0, end));
            unread.erase(0, end);
        }
        reader.read(unread);
        const auto keys = reader.finish();
        for (std::size_t i = 0; i < std::size(paths); ++i) {
            ASSERT_TRUE(keys[i].has_value());
            EXPECT_EQ(dump(*keys[i]), dump(*whole[i]));
        }
    }
}

// A prefix left broken can hold a header of any depth. Windows stops at 512
// levels, and so does the reader: deeper sections are skipped like broken
// ones, whatever their depth, and the rest of the file is still read.
TEST(WineRegistryFile, SkipsSectionsDeeperThanWindowsAllows) {
    const auto header = [](std::size_t depth) {
        std::string path = "a";
        for (std::size_t level = 1; level < depth; ++level) {
            path += "\\\\a";
        }
        return "[" + path + "] 1\n\"v\"=dword:1\n";
    };
    const auto below = [](const WineRegistryKey& key, std::size_t levels) {
        const WineRegistryKey* at = &key;
        for (std::size_t level = 0; at != nullptr && level < levels; ++level) {
            at = at->find_subkey(u"A");
        }
        return at;
    };
    struct Case {
        std::size_t depth;
        bool kept;
    };
    for (const auto& [depth, kept] : std::vector<Case>{
             {max_registry_depth, true}, {max_registry_depth + 1, false}, {100'000, false}}) {
        SCOPED_TRACE(depth);
        const std::string text =
            "WINE REGISTRY Version 2\n\n" + header(depth) + "[b] 1\n\"after\"=\"read\"\n";
        auto root = read_wine_registry_key(text, u"");
        ASSERT_TRUE(root.has_value());
        ASSERT_NE(root->find_subkey(u"b"), nullptr);
        EXPECT_NE(root->find_subkey(u"b")->find_value(u"after"), nullptr);
        const WineRegistryKey* deepest = below(*root, depth);
        EXPECT_EQ(deepest != nullptr, kept);
        if (kept) {
            EXPECT_NE(deepest->find_value(u"v"), nullptr);
        } else {
            EXPECT_EQ(root->find_subkey(u"a"), nullptr);
        }
        // Asked for directly, the deepest key answers the same way.
        std::u16string deep_path = u"a";
        for (std::size_t level = 1; level < depth; ++level) {
            deep_path += u"\\a";
        }
        EXPECT_EQ(read_wine_registry_key(text, deep_path).has_value(), kept);
    }
}

// Names are found through an index beside the ordered lists: every subkey and
// value must be found under any spelling of its case, the list keeps the order
// Windows enumerates, and a later section or value whose name differs only in
// case merges with the earlier one.
TEST(WineRegistryFile, FindsEveryNameOfABigKeyInAnyCase) {
    std::mt19937 random(7);
    const std::u16string letters = u"abcxyzабвгґєїжяAXZБЖЯ";
    const auto random_case = [&](std::u16string name) {
        for (auto& unit : name) {
            if (random() % 2 != 0) {
                unit = fold_case(unit);
            }
        }
        return name;
    };
    const auto escaped = [](std::u16string_view name) {
        std::string text;
        for (char16_t unit : name) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%04x", static_cast<unsigned>(unit));
            text += buffer;
        }
        return text;
    };
    std::vector<std::u16string> names;
    std::string text = "WINE REGISTRY Version 2\n\n[Big] 1\n";
    for (int i = 0; i < 3000; ++i) {
        std::u16string name;
        for (int length = 1 + static_cast<int>(random() % 6); length > 0; --length) {
            name += letters[random() % letters.size()];
        }
        name += static_cast<char16_t>(u'0' + i % 10);
        names.push_back(name);
        text += "\"" + escaped(name) + "\"=dword:" + std::to_string(i % 100) + "\n";
    }
    for (const auto& name : names) {
        text += "[Big\\\\" + escaped(name) + "] 1\n";
    }
    // Repeats in another case: merged, the value replaced, no new entries.
    text += "[Big] 1\n\"" + escaped(fold_case(names[0])) + "\"=dword:ffff\n";
    text += "[BIG\\\\" + escaped(fold_case(names[1])) + "] 1\n\"inside\"=dword:1\n";

    auto big = read_wine_registry_key(text, u"big");
    ASSERT_TRUE(big.has_value());
    std::vector<std::u16string> folded;
    for (const auto& name : names) {
        folded.push_back(fold_case(name));
    }
    std::ranges::sort(folded);
    folded.erase(std::unique(folded.begin(), folded.end()), folded.end());
    ASSERT_EQ(big->subkeys.size(), folded.size());
    ASSERT_EQ(big->values.size(), folded.size());
    for (std::size_t i = 0; i < big->subkeys.size(); ++i) {
        const auto& subkey = big->subkeys[i];
        EXPECT_EQ(fold_case(subkey.name), folded[i]);
        EXPECT_EQ(big->find_subkey(random_case(subkey.name)), &subkey);
        const auto& [value_name, value] = big->values[i];
        EXPECT_EQ(big->find_value(random_case(value_name)), &value);
    }
    EXPECT_EQ(big->find_value(names[0])->data, (std::vector<std::uint8_t>{0xff, 0xff, 0, 0}));
    EXPECT_NE(big->find_subkey(names[1])->find_value(u"INSIDE"), nullptr);
    EXPECT_EQ(big->find_subkey(u"nothing"), nullptr);
    EXPECT_EQ(big->find_value(names[0] + u"x"), nullptr);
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

// The prefix is looked up at every open: a registry that has read one
// prefix's file reads the other's once the environment names another.
TEST(LinuxRegistry, DefaultsToTheWinePrefixOfTheEnvironment) {
    testing::TempDir first;
    testing::TempDir second;
    testing::write_file(first / "system.reg", std::string(sample));
    testing::write_file(second / "system.reg", "WINE REGISTRY Version 2\n[Software\\\\Other] 1\n");
    const char* saved = std::getenv("WINEPREFIX");
    const std::string previous = saved ? saved : "";
    LinuxRegistry registry(std::nullopt, std::chrono::nanoseconds(0));
    const auto opens = [&](const testing::TempDir& prefix) {
        setenv("WINEPREFIX", prefix.path().c_str(), 1);
        return registry.open_key(RegistryRoot::local_machine, u"Software\\Example").has_value();
    };
    const bool opened_first = opens(first);
    const bool opened_first_again = opens(first);
    const bool opened_second = opens(second);
    saved ? setenv("WINEPREFIX", previous.c_str(), 1) : unsetenv("WINEPREFIX");
    EXPECT_TRUE(opened_first);
    EXPECT_TRUE(opened_first_again);
    EXPECT_FALSE(opened_second);
}

}  // namespace
}  // namespace nimbo::platform::linux_edition
