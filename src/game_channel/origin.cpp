/*
 * Turns away upgrade requests whose readable Origin differs from the allowed one.
 */
#include "game_channel/origin.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace nimbo::game_channel {
namespace {

bool is_visible_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

}  // namespace

bool origin_allowed(std::optional<std::string_view> origin, std::string_view allowed_origin) {
    // An empty value passes the check, as all_of holds for an empty range, so it is compared, not
    // waved through.
    if (!origin || !is_visible_ascii(*origin)) {
        return true;
    }
    return base::ascii_equals_ignoring_case(*origin, allowed_origin);
}

}  // namespace nimbo::game_channel
