#pragma once
// Where this user's Wine prefixes are, as the stores that made them record
// it, each with the Wine that runs it. An edition without Wine has none.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/wine_prefixes.hpp"

namespace nimbo::stores {

// What discovery looks for.
struct WinePrefixSearch {
    // Steam applications whose compatibility data is a candidate.
    std::vector<std::string> steam_app_ids;
    // Files whose presence in an application's install folder means the game
    // is there (one is enough; letter case as Wine ignores it).
    std::vector<std::string> game_files;
};

// This user's Wine prefixes in the order they were found: WINEPREFIX first,
// then Steam (native and Flatpak), Lutris, Heroic and Bottles, ~/.wine last;
// each prefix once. Configuration that names a place outside reason (a
// library at "/", a prefix linked to "/") is passed over. None on an edition
// without Wine.
std::vector<platform::WinePrefix> find_wine_prefixes(const WinePrefixSearch& search);

// The prefix in `folder`, run by the default Wine, when the folder looks
// like a Wine prefix (it has a drive_c folder or registry files); nothing
// otherwise and on an edition without Wine.
std::optional<platform::WinePrefix> wine_prefix_at(const std::filesystem::path& folder);

}  // namespace nimbo::stores
