#pragma once
#include <filesystem>

namespace nimbo::platform::linux_edition {

// The Wine prefix the player's Windows programs live in: $WINEPREFIX, or
// ~/.wine when it is not set.
std::filesystem::path wine_prefix();

}  // namespace nimbo::platform::linux_edition
