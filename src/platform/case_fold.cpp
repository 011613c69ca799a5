#include "platform/case_fold.hpp"

namespace nimbo::platform {
namespace {

// Blocks where an upper-case letter and its lower case sit side by side.
bool is_lower_of_pair(char16_t c, bool upper_is_even) {
    const bool even = c % 2 == 0;
    return even != upper_is_even;
}

// The next code point of `text` (advancing it), with stray bytes mapped to
// distinct values outside the character range so they only match themselves.
char32_t next_code_point(std::string_view& text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xE0) == 0xC0 ? 2
                         : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4
                                                 : 0;
    if (length > 1 && length <= text.size()) {
        char32_t code_point = lead & (0x7F >> length);
        bool valid = true;
        for (std::size_t i = 1; i < length && valid; ++i) {
            const auto next = static_cast<unsigned char>(text[i]);
            valid = (next & 0xC0) == 0x80;
            code_point = (code_point << 6) | (next & 0x3F);
        }
        if (valid) {
            text.remove_prefix(length);
            return code_point;
        }
    }
    text.remove_prefix(1);
    return length == 1 ? lead : 0x110000 + lead;
}

}  // namespace

char16_t fold_case(char16_t c) {
    if (c < 0x80) {
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    }
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F)) {
        return static_cast<char16_t>(c - 0x20);
    }
    if (c == 0xFF) {
        return 0x178;
    }
    if (c == 0x3C2) {
        return 0x3A3;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return static_cast<char16_t>(c - 0x50);
    }
    const bool even_upper_block = (c >= 0x100 && c <= 0x137 && c != 0x131) ||
                                  (c >= 0x14A && c <= 0x177) || (c >= 0x460 && c <= 0x481) ||
                                  (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F);
    const bool odd_upper_block =
        (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x4C1 && c <= 0x4CE);
    if ((even_upper_block && is_lower_of_pair(c, true)) ||
        (odd_upper_block && is_lower_of_pair(c, false))) {
        return static_cast<char16_t>(c - 1);
    }
    return c;
}

std::u16string fold_case(std::u16string_view text) {
    std::u16string folded(text);
    for (auto& unit : folded) {
        unit = fold_case(unit);
    }
    return folded;
}

bool equals_ignoring_case(std::u16string_view left, std::u16string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (fold_case(left[i]) != fold_case(right[i])) {
            return false;
        }
    }
    return true;
}

bool equals_ignoring_case(std::string_view left, std::string_view right) {
    while (!left.empty() && !right.empty()) {
        char32_t a = next_code_point(left);
        char32_t b = next_code_point(right);
        if (a <= 0xFFFF) {
            a = fold_case(static_cast<char16_t>(a));
        }
        if (b <= 0xFFFF) {
            b = fold_case(static_cast<char16_t>(b));
        }
        if (a != b) {
            return false;
        }
    }
    return left.empty() && right.empty();
}

}  // namespace nimbo::platform
