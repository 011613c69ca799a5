// Heroic's game files (GamesConfig/<game>.json) as a player's home may hold
// them: whatever the file says, discovery ends, lists each prefix once, and
// only real prefixes other than the root, in their canonical form.
#include <cstddef>
#include <cstdint>

#include "store_home.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nimbo::fuzz::StoreHome home;
    home.write(".config/heroic/GamesConfig/game.json", nimbo::fuzz::as_text(data, size));
    home.discover();
    return 0;
}
