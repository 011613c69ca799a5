#pragma once
#include <optional>
#include <string_view>

namespace nimbo::game_channel {

// Whether an upgrade request with this Origin header (nullopt: none) may go
// on. A value that is not visible ASCII counts as no header; otherwise it must
// equal `allowed_origin` with ASCII letters compared without case.
bool origin_allowed(std::optional<std::string_view> origin, std::string_view allowed_origin);

}  // namespace nimbo::game_channel
