// The prefixes of no store: the one WINEPREFIX names and ~/.wine, both run by
// the player's own Wine.
#include "stores/folders.hpp"
#include "stores/linux/prefix_maker.hpp"
#include "stores/linux/store_search.hpp"

namespace nimbo::stores::linux_edition {

void find_environment_prefix(const StoreSearch& search, std::vector<platform::WinePrefix>& found) {
    if (!search.home.wineprefix) {
        return;
    }
    if (auto path = checked_folder(*search.home.wineprefix, MissingFolder::allowed);
        path && !platform::prefix_owned_by_other_user(*path)) {
        found.push_back(make_prefix(
            search.home, {*path, platform::WineStore::environment, {default_wine(search.home)}}));
    }
}

void find_home_prefix(const StoreSearch& search, std::vector<platform::WinePrefix>& found) {
    add_prefix(
        found, search.home,
        {search.home.home / ".wine", platform::WineStore::home, {default_wine(search.home)}});
}

}  // namespace nimbo::stores::linux_edition
