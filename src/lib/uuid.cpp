#include "lib/uuid.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "lib/diagnostics.hpp"

namespace nimbo::lib {

std::string random_uuid_v4() {
    // Safe to call from several threads and more than once.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        fail_fatally("libsodium could not be initialised");
    }
    std::array<std::uint8_t, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace nimbo::lib
