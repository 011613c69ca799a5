/*
 * Checks, converts, trims and compares text without keeping any state between calls. UTF-8
 * validation and trimming rest on one strict decoder that takes a single code point from the front
 * and rejects a malformed sequence instead of repairing it. The UTF-16 functions pair surrogates
 * by looking one unit ahead. Trimming returns a view into the caller's text, so that text has to
 * outlive the result.
 */
#include "base/text.hpp"

#include <cstddef>
#include <optional>

namespace nimbo::base {
namespace {

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

struct DecodedCodePoint {
    char32_t code_point;
    std::size_t length;  // bytes of its encoding
};

// The well-formed UTF-8 sequence at the start of `text`, or nothing.
std::optional<DecodedCodePoint> decode_utf8(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return DecodedCodePoint{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code_point = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code_point = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code_point = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) cannot lead a sequence, and bytes from 0xF8 up have
        // no place in UTF-8.
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code_point = (code_point << 6) | (next & 0x3F);
    }
    // The bytes C0 80 decode to 0, below the minimum of 0x80 for two bytes, so this overlong form
    // is refused. ED A0 80 gives 0xD800, a surrogate, and F4 90 80 80 gives 0x110000, past the
    // last code point.
    if (code_point < minimum || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return std::nullopt;
    }
    return DecodedCodePoint{code_point, length};
}

// The last UTF-8 sequence of `text`, if it is well formed.
std::optional<DecodedCodePoint> decode_last_utf8(std::string_view text) {
    for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
        auto decoded = decode_utf8(text.substr(text.size() - length));
        // The length has to match too: for "a" and a stray 0x80, the two-byte suffix decodes as
        // "a" with length 1, which is not the end of the text.
        if (decoded && decoded->length == length) {
            return decoded;
        }
    }
    return std::nullopt;
}

// Whether the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Bytes outside A to Z, among them those of multi-byte UTF-8 sequences, stay as they are, whatever
// the locale.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The value is not checked here: a surrogate would give bytes that is_valid_utf8 refuses. U+20AC
// splits into 2, 2 and 0x2C and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        auto decoded = decode_utf8(text);
        if (!decoded) {
            return false;
        }
        text.remove_prefix(decoded->length);
    }
    return true;
}

std::string utf16_to_utf8_lossy(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is
            // U+1F600.
            append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            out += replacement_character;
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

bool is_valid_utf16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            ++i;
        } else if (is_high_surrogate(text[i]) || is_low_surrogate(text[i])) {
            return false;
        }
    }
    return true;
}

std::string_view trim_white_space(std::string_view text) {
    while (true) {
        auto first = decode_utf8(text);
        // Empty text decodes to nothing as well, so text made up of white space alone ends the
        // loop here.
        if (!first || !is_unicode_white_space(first->code_point)) {
            break;
        }
        text.remove_prefix(first->length);
    }
    while (true) {
        auto last = decode_last_utf8(text);
        if (!last || !is_unicode_white_space(last->code_point)) {
            break;
        }
        text.remove_suffix(last->length);
    }
    return text;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
    // again: "a" to "aa" turns "aba" into "aabaa".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool ascii_equals_ignoring_case(std::string_view left, std::string_view right) {
    // With equal sizes the prefix test covers the whole text.
    return left.size() == right.size() && ascii_starts_with_ignoring_case(left, right);
}

bool ascii_starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (ascii_lower(text[i]) != ascii_lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace nimbo::base
