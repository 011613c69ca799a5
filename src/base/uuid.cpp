/*
 * Draws 16 random bytes from libsodium and overwrites the six version and variant bits, which
 * leaves 122 random ones.
 */
#include "base/uuid.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "base/hex.hpp"
#include "base/sodium.hpp"

namespace nimbo::base {

std::string random_uuid_v4() {
    ensure_sodium();
    std::array<unsigned char, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    const std::string digits = lower_hex(bytes);
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // The index counts hex digits, not output characters, so the groups come out as 8, 4, 4, 4
        // and 12 digits.
        if (i == 8 || i == 12 || i == 16 || i == 20) {
            text += '-';
        }
        text.append(digits, i, 2);
    }
    return text;
}

}  // namespace nimbo::base
