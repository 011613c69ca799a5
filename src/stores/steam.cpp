/*
 * Finds the folders Steam keeps games in and tells whether one of them holds a given game.
 * Candidate paths come from a key-value file and count only once steam_folder accepts them; a
 * library's manifest then leads to the install folder to search. Records that cannot be read give
 * fewer libraries or false, not an error.
 */
#include "stores/steam.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "base/utf8_path.hpp"
#include "stores/folders.hpp"
#include "stores/key_values.hpp"

namespace nimbo::stores {
namespace fs = std::filesystem;

std::optional<fs::path> steam_folder(const fs::path& path) {
    auto folder = checked_folder(path);
    std::error_code error;
    if (!folder || !fs::is_directory(*folder / "steamapps", error)) {
        return std::nullopt;
    }
    return folder;
}

std::vector<fs::path> steam_libraries(const fs::path& root, const StoreLimits& limits) {
    std::vector<fs::path> libraries{root};
    auto folders =
        read_key_values(root / "steamapps" / "libraryfolders.vdf", limits.max_small_file_bytes);
    const KeyValues* list = folders ? folders->find("libraryfolders") : nullptr;
    if (list == nullptr) {
        return libraries;
    }
    for (const auto& entry : list->children) {
        const std::string* text = entry.is_block ? entry.value_of("path") : nullptr;
        // In a pair such as "1" with a path as its value, the value is the library. The empty key
        // is ruled out first because all_of is true for an empty range.
        if (!entry.is_block && !entry.key.empty() &&
            std::all_of(entry.key.begin(), entry.key.end(),
                        [](unsigned char c) { return std::isdigit(c) != 0; })) {
            text = &entry.value;
        }
        if (text == nullptr) {
            continue;
        }
        const fs::path path = base::utf8_path(*text);
        // Compared part by part, so a folder named "a..b" still passes.
        if (std::any_of(path.begin(), path.end(),
                        [](const fs::path& part) { return part == ".."; })) {
            continue;
        }
        auto library = steam_folder(path);
        // The root counts towards max_libraries and is already in the list, so a file that lists
        // it again adds nothing.
        if (library && libraries.size() < limits.max_libraries &&
            std::find(libraries.begin(), libraries.end(), *library) == libraries.end()) {
            libraries.push_back(*library);
        }
    }
    return libraries;
}

bool manifest_shows_game(const fs::path& library, const std::string& app_id,
                         const std::vector<std::string>& game_files, const StoreLimits& limits) {
    auto manifest =
        read_key_values(library / "steamapps" / base::utf8_path("appmanifest_" + app_id + ".acf"),
                        limits.max_small_file_bytes);
    const KeyValues* state = manifest ? manifest->find("AppState") : nullptr;
    const std::string* folder = state != nullptr ? state->value_of("installdir") : nullptr;
    // The name is checked before the join: with an absolute path on its right, "/" would drop the
    // library folder altogether.
    return folder != nullptr && is_plain_name(*folder) &&
           holds_any_file(library / "steamapps" / "common" / base::utf8_path(*folder), game_files,
                          limits.max_folder_entries);
}

}  // namespace nimbo::stores
