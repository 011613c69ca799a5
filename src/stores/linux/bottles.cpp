// Bottles keeps each bottle in a folder of its own, the prefix itself, with
// bottle.yml naming its runner: a folder under "runners", or "sys-…" for the
// system's Wine.
#include <string_view>
#include <utility>

#include "stores/folders.hpp"
#include "stores/linux/prefix_maker.hpp"
#include "stores/linux/store_search.hpp"
#include "stores/linux/yaml_values.hpp"

namespace nimbo::stores::linux_edition {
namespace fs = std::filesystem;

void find_bottles_prefixes(const StoreSearch& search, std::vector<platform::WinePrefix>& found) {
    constexpr std::string_view flatpak = "com.usebottles.bottles";
    const std::pair<fs::path, std::string_view> places[] = {
        {data_home(search.home) / "bottles", {}},
        {search.home.home / ".var/app" / flatpak / "data/bottles", flatpak},
    };
    for (const auto& [data, app] : places) {
        for (const auto& bottle :
             folder_entries(data / "bottles", search.limits.max_folder_entries)) {
            auto config = load_yaml(bottle / "bottle.yml", search.limits.max_small_file_bytes);
            if (!config) {
                continue;
            }
            // "sys-…" is the system's Wine, which the player's default stands for.
            auto runner = yaml_string(*config, {"Runner"});
            if (runner && runner->starts_with("sys-")) {
                runner.reset();
            }
            add_prefix(found, search.home,
                       {bottle, platform::WineStore::bottles,
                        runner_or_default(search.home, data / "runners", runner), false, app});
        }
    }
}

}  // namespace nimbo::stores::linux_edition
