#pragma once
#include <cstddef>
#include <string_view>

namespace nimbo::lib {

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view text);

}  // namespace nimbo::lib
