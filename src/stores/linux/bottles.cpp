// Bottles keeps each bottle in a folder of its own, the prefix itself, with
// bottle.yml naming its runner: a folder under "runners", or "sys-…" for the
// system's Wine.
#include "stores/folders.hpp"
#include "stores/linux/prefix_maker.hpp"
#include "stores/linux/store_search.hpp"
#include "stores/linux/yaml_values.hpp"

namespace nimbo::stores::linux_edition {

void find_bottles_prefixes(const StoreSearch& search, std::vector<platform::WinePrefix>& found) {
    for (const auto& data : {data_home(search.home) / "bottles",
                             search.home.home / ".var/app/com.usebottles.bottles/data/bottles"}) {
        for (const auto& bottle :
             folder_entries(data / "bottles", search.limits.max_folder_entries)) {
            auto config = load_yaml(bottle / "bottle.yml", search.limits.max_small_file_bytes);
            if (!config) {
                continue;
            }
            platform::WineCommand wine = default_wine(search.home);
            std::optional<std::string> wine_name;
            if (auto runner = yaml_string(*config, {"Runner"});
                runner && is_plain_name(*runner) && !runner->starts_with("sys-")) {
                if (auto program = runner_wine(data / "runners" / *runner)) {
                    wine = {program->string(), {}, {}};
                    wine_name = *runner;
                }
            }
            add_prefix(found, bottle, platform::WineStore::bottles, std::move(wine),
                       std::move(wine_name));
        }
    }
}

}  // namespace nimbo::stores::linux_edition
