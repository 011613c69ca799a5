#include "support/test_machine.hpp"

namespace nimbo::testing {

std::u16string utf16(std::string_view utf8) {
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (code_point >= 0x10000) {
            code_point -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (code_point >> 10));
            units += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
        } else {
            units += static_cast<char16_t>(code_point);
        }
        i += length;
    }
    return units;
}

TestRegistryValue string_value(std::string_view name, std::string_view text, std::uint32_t type) {
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : utf16(text) + u'\0') {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return {utf16(name), {type, std::move(bytes)}};
}

TestRegistryValue dword_value(std::string_view name, std::uint32_t number) {
    return {utf16(name),
            {platform::registry_type::dword,
             {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
              static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}}};
}

TestRegistryValue raw_value(std::string_view name, std::uint32_t type,
                            std::vector<std::uint8_t> bytes) {
    return {utf16(name), {type, std::move(bytes)}};
}

}  // namespace nimbo::testing
