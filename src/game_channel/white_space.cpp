/*
 * Trims white space from both ends of UTF-8 text one whole code point at a time, by moving the
 * view's bounds, so nothing is copied and the result lives only as long as the caller's bytes.
 */
#include "game_channel/white_space.hpp"

#include <cstddef>

namespace nimbo::game_channel {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The code point whose encoding is `bytes` (one complete UTF-8 sequence).
char32_t decode(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 1) {
        return lead;
    }
    // The mask strips the length bits of the lead byte: for E2 80 83 it is 0x0F, leaving 2, and
    // two steps of six bits give 0x80 and then 0x2003, an em space that gets trimmed.
    char32_t value = lead & (0x7F >> bytes.size());
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    }
    return value;
}

std::size_t sequence_length(std::string_view text, std::size_t start) {
    std::size_t end = start + 1;
    while (end < text.size() && is_continuation(text[end])) {
        ++end;
    }
    return end - start;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = sequence_length(text, 0);
        if (!is_white_space(decode(text.substr(0, length)))) {
            break;
        }
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Backs up to the lead byte, since a continuation byte alone does not tell its character.
        while (start > 0 && is_continuation(text[start])) {
            --start;
        }
        if (!is_white_space(decode(text.substr(start)))) {
            break;
        }
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace nimbo::game_channel
