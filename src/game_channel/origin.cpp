#include "game_channel/origin.hpp"

#include <algorithm>

namespace nimbo::game_channel {
namespace {

bool is_visible_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

}  // namespace

bool origin_allowed(std::optional<std::string_view> origin, std::string_view allowed_origin) {
    if (!origin || !is_visible_ascii(*origin)) {
        return true;
    }
    return equals_ignoring_ascii_case(*origin, allowed_origin);
}

}  // namespace nimbo::game_channel
