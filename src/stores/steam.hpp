#pragma once
// Steam's own records of where it keeps games, the same files on every
// system: the libraries of steamapps/libraryfolders.vdf and the applications'
// steamapps/appmanifest_<id>.acf.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "stores/limits.hpp"

namespace nimbo::stores {

// `path` as a folder Steam keeps games in (its own folder or a library): a
// checked folder (see checked_folder) with a "steamapps" folder.
std::optional<std::filesystem::path> steam_folder(const std::filesystem::path& path);

// The libraries of the Steam at `root`: the root itself first, then those its
// libraryfolders.vdf lists (the current format's blocks with "path", or the
// old format's numbered pairs), each once, as steam_folder takes them; a path
// with ".." is passed over.
std::vector<std::filesystem::path> steam_libraries(const std::filesystem::path& root,
                                                   const StoreLimits& limits);

// Whether the library's manifest of the application names an install folder
// that holds one of `game_files` (letter case as Windows ignores it).
bool manifest_shows_game(const std::filesystem::path& library, const std::string& app_id,
                         const std::vector<std::string>& game_files, const StoreLimits& limits);

}  // namespace nimbo::stores
