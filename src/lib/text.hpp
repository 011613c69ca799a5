#pragma once
// Text rules shared by every edition: UTF-16 to UTF-8, Unicode white space and
// ASCII-only case folding.
#include <string>
#include <string_view>

namespace nimbo::lib {

inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

// UTF-8 of `text`; every unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view text);

// Whether `text` holds no unpaired surrogate.
bool is_valid_utf16(std::u16string_view text);

// UTF-16 of ASCII `text` (anything above 0x7F is taken as Latin-1).
std::u16string widen_ascii(std::string_view text);

// Whether the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// `text` without Unicode white space at either end. Invalid UTF-8 is never
// white space.
std::string_view trim_white_space(std::string_view text);

// Equal length and equal bytes once ASCII letters are compared without case.
bool ascii_equals_ignoring_case(std::string_view left, std::string_view right);

}  // namespace nimbo::lib
