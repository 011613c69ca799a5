/*
 * Turns bytes into text by looking up each half byte, high half first: 0x3A becomes "3a".
 */
#include "base/hex.hpp"

namespace nimbo::base {

std::string lower_hex(std::span<const unsigned char> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace nimbo::base
