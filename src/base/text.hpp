#pragma once
// The program's one set of text rules: UTF-8 and UTF-16, Unicode white space
// and ASCII-only letter case.
#include <string>
#include <string_view>

namespace nimbo::base {

inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 encoding of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// UTF-8 of `text`; every unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view text);

// Whether `text` holds no unpaired surrogate.
bool is_valid_utf16(std::u16string_view text);

// `text` without Unicode white space at either end. Invalid UTF-8 is never
// white space.
std::string_view trim_white_space(std::string_view text);

// Replaces every occurrence of `from` (not empty) by `to`, left to right.
void replace_all(std::string& text, std::string_view from, std::string_view to);

// Equal length and equal bytes once ASCII letters are compared without case.
bool ascii_equals_ignoring_case(std::string_view left, std::string_view right);

// Whether `text` begins with `prefix`, ASCII letters compared without case.
bool ascii_starts_with_ignoring_case(std::string_view text, std::string_view prefix);

}  // namespace nimbo::base
