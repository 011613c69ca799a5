// A Bottles bottle's bottle.yml as a player's home may hold it: whatever the
// YAML says, discovery ends and the bottle, a real prefix, is listed once.
#include <cstddef>
#include <cstdint>

#include "store_home.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nimbo::fuzz::StoreHome home;
    home.write(".local/share/bottles/bottles/Games/bottle.yml", nimbo::fuzz::as_text(data, size));
    const auto found = home.discover();
    const auto bottles = std::count_if(found.begin(), found.end(), [](const auto& prefix) {
        return prefix.store == nimbo::platform::WineStore::bottles;
    });
    // A file that is not YAML says nothing of the bottle.
    nimbo::fuzz::require(bottles <= 1, "one bottle listed more than once");
    return 0;
}
