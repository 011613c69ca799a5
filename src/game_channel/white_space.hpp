#pragma once
#include <string_view>

namespace nimbo::game_channel {

// `text` (UTF-8) without the Unicode White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace nimbo::game_channel
