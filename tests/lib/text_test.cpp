/*
 * Checks UTF-16 conversion, trimming and case-insensitive comparison at the edges of their rules.
 */
#include "lib/text.hpp"

#include <gtest/gtest.h>

namespace nimbo::lib {
namespace {

TEST(Text, Utf16ToUtf8ReplacesUnpairedSurrogates) {
    EXPECT_EQ(utf16_to_utf8_lossy(u"RAGE Ігри 💙"), "RAGE Ігри 💙");
    // The high surrogate has no partner, so it alone becomes U+FFFD (EF BF BD). The literal is
    // split because "\xBDb" would be read as one hex escape.
    EXPECT_EQ(utf16_to_utf8_lossy(std::u16string{u'a', 0xD83D, u'b'}),
              "a\xEF\xBF\xBD"
              "b");
    // Low before high is no pair, so each half is replaced separately.
    EXPECT_EQ(utf16_to_utf8_lossy(std::u16string{0xDC99, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(is_valid_utf16(u"💙"));
    EXPECT_FALSE(is_valid_utf16(std::u16string{0xD83D}));
    EXPECT_FALSE(is_valid_utf16(std::u16string{0xDC99, 0xD83D}));
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_white_space(" \t\u00A0\u3000 host \u2029\r\n"), "host");
    EXPECT_EQ(trim_white_space("\u200Bhost\u200B"),
              "\u200Bhost\u200B");  // zero width space is not white space
    // A cut-off UTF-8 sequence is kept byte for byte.
    EXPECT_EQ(trim_white_space(" \xE2\x80 "), "\xE2\x80");
    EXPECT_EQ(trim_white_space(" \u0085 "), "");
}

TEST(Text, AsciiCaseOnly) {
    EXPECT_TRUE(ascii_equals_ignoring_case("rage MULTIPLAYER", "RAGE Multiplayer"));
    EXPECT_FALSE(ascii_equals_ignoring_case("Ірга", "ІРГА"));
    EXPECT_FALSE(ascii_equals_ignoring_case("RAGE Multiplayer ", "RAGE Multiplayer"));
}

}  // namespace
}  // namespace nimbo::lib
