// Lutris keeps one YAML file per game: game.prefix, game.exe and the Wine
// build in wine.version, which names a runner folder of its own.
#include <algorithm>
#include <system_error>

#include "platform/case_fold.hpp"
#include "stores/folders.hpp"
#include "stores/linux/prefix_maker.hpp"
#include "stores/linux/store_search.hpp"
#include "stores/linux/yaml_values.hpp"

namespace nimbo::stores::linux_edition {
namespace fs = std::filesystem;

namespace {

// Whether the game's program is one of the files that show the game.
bool names_game(const StoreSearch& search, const fs::path& exe) {
    const auto name = exe.filename().string();
    std::error_code error;
    // The program must still exist, so a record left behind by a removed game shows nothing. Only
    // its last component is compared, and with no wanted names the answer is false.
    return fs::is_regular_file(exe, error) &&
           std::any_of(
               search.search.game_files.begin(), search.search.game_files.end(),
               [&](const auto& wanted) { return platform::equals_ignoring_case(name, wanted); });
}

}  // namespace

// Each file gives at most one entry. One that cannot be loaded, or whose game.prefix is missing or
// not absolute after "~/" is expanded, is passed over without ending the search.
void find_lutris_prefixes(const StoreSearch& search, std::vector<platform::WinePrefix>& found) {
    const auto runners = data_home(search.home) / "lutris" / "runners" / "wine";
    for (const auto& games : {config_home(search.home) / "lutris" / "games",
                              data_home(search.home) / "lutris" / "games"}) {
        for (const auto& file : folder_entries(games, search.limits.max_folder_entries)) {
            if (file.extension() != ".yml" && file.extension() != ".yaml") {
                continue;
            }
            auto config = load_yaml(file, search.limits.max_small_file_bytes);
            if (!config) {
                continue;
            }
            auto prefix_text = yaml_string(*config, {"game", "prefix"});
            auto prefix = prefix_text ? configured_path(search.home, *prefix_text) : std::nullopt;
            if (!prefix) {
                continue;
            }
            // Only game.prefix is required: a missing, relative or vanished game.exe leaves this
            // false and the prefix is still listed.
            bool game = false;
            if (auto exe_text = yaml_string(*config, {"game", "exe"})) {
                auto exe = configured_path(search.home, *exe_text);
                game = exe && names_game(search, *exe);
            }
            // A version such as "ge-8" runs as runners/ge-8/bin/wine; when that file is absent, or
            // no version is recorded, the default Wine takes its place under its own name.
            auto wine =
                runner_or_default(search.home, runners, yaml_string(*config, {"wine", "version"}));
            // add_prefix still drops a folder that is no acceptable prefix, for example one
            // recorded but never created.
            add_prefix(found, search.home,
                       {*prefix, platform::WineStore::lutris, std::move(wine), game});
        }
    }
}

}  // namespace nimbo::stores::linux_edition
