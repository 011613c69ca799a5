/*
 * Checks the text helpers against literal inputs: replacing or rejecting malformed UTF-16,
 * rejecting malformed UTF-8, trimming Unicode white space and comparing with ASCII case folding.
 * The tests share no state, and bad input is spelled as code units or escaped bytes because it
 * can't be typed as text.
 */
#include "base/text.hpp"

#include <gtest/gtest.h>

namespace nimbo::base {
namespace {

TEST(Text, Utf16ToUtf8ReplacesUnpairedSurrogates) {
    EXPECT_EQ(utf16_to_utf8_lossy(u"RAGE Ігри 💙"), "RAGE Ігри 💙");
    // The b after the lone high surrogate must survive. The expected literal is split because \xBD
    // followed by b would be read as one longer hex escape.
    EXPECT_EQ(utf16_to_utf8_lossy(std::u16string{u'a', 0xD83D, u'b'}),
              "a\xEF\xBF\xBD"
              "b");
    // Both halves of a pair in the wrong order count as two errors, so two replacement characters
    // come out.
    EXPECT_EQ(utf16_to_utf8_lossy(std::u16string{0xDC99, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(is_valid_utf16(u"💙"));
    EXPECT_FALSE(is_valid_utf16(std::u16string{0xD83D}));
    EXPECT_FALSE(is_valid_utf16(std::u16string{0xDC99, 0xD83D}));
}

TEST(Text, Utf8ValidityFollowsTheStandard) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", true},
        {"RAGE Ігри 💙", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong "/"
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},  // lead bytes F5 to F7 start nothing
        {"\xF7\xBF\xBF\xBF", false},
        {"\xE2\x80", false},  // truncated
        {"\x80", false},      // a lone continuation byte
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(is_valid_utf8(text), valid) << ::testing::PrintToString(std::string(text));
    }
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_white_space(" \t\u00A0\u3000 host \u2029\r\n"), "host");
    EXPECT_EQ(trim_white_space("\u200Bhost\u200B"),
              "\u200Bhost\u200B");  // zero width space is not white space
    // These two bytes begin U+2029, which is white space, but the sequence is cut short and has to
    // stay.
    EXPECT_EQ(trim_white_space(" \xE2\x80 "), "\xE2\x80");
    EXPECT_EQ(trim_white_space(" \u0085 "), "");
}

TEST(Text, AsciiCaseOnly) {
    EXPECT_TRUE(ascii_equals_ignoring_case("rage MULTIPLAYER", "RAGE Multiplayer"));
    // The two words differ by case alone, yet outside ASCII that makes them unequal.
    EXPECT_FALSE(ascii_equals_ignoring_case("Ірга", "ІРГА"));
    EXPECT_FALSE(ascii_equals_ignoring_case("RAGE Multiplayer ", "RAGE Multiplayer"));
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  на роботі  ", "на роботі"},
        {"\t\n\v\f\r x \u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000\u0085", "x"},
        {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is not White_Space
        {"a b", "a b"},
        {"   ", ""},
        {"\u3000", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(trim_white_space(text), expected) << text;
    }
}

}  // namespace
}  // namespace nimbo::base
