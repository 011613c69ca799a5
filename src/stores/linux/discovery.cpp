/*
 * Gathers the Wine prefixes of a home by running the finders one after another over one shared
 * StoreSearch, each appending to the same list, then keeps the first entry per path up to a bound.
 * The order of the finders is therefore their precedence: when several stores know one prefix, the
 * earliest decides its store, Wine and game flag. A folder given directly passes the finders by
 * and goes straight to acceptable_prefix and make_prefix.
 */
#include "stores/linux/discovery.hpp"

#include <algorithm>

#include "stores/linux/prefix_maker.hpp"
#include "stores/linux/store_search.hpp"

namespace nimbo::stores::linux_edition {

std::vector<platform::WinePrefix> discover_wine_prefixes(const WineHome& home,
                                                         const WinePrefixSearch& search,
                                                         const StoreLimits& limits) {
    std::vector<platform::WinePrefix> found;
    const StoreSearch store{home, search, limits};
    for (const auto find : {find_environment_prefix, find_steam_prefixes, find_lutris_prefixes,
                            find_heroic_prefixes, find_bottles_prefixes, find_home_prefix}) {
        find(store, found);
    }
    // One entry per prefix, the first found; then the bound.
    std::vector<platform::WinePrefix> unique;
    for (auto& prefix : found) {
        const bool seen = std::any_of(unique.begin(), unique.end(),
                                      [&](const auto& kept) { return kept.path == prefix.path; });
        // Duplicates are dropped before the bound counts: with max_prefixes at 64, a prefix found
        // twice takes one of the 64 places.
        if (!seen && unique.size() < limits.max_prefixes) {
            unique.push_back(std::move(prefix));
        }
    }
    return unique;
}

}  // namespace nimbo::stores::linux_edition

namespace nimbo::stores {

std::vector<platform::WinePrefix> find_wine_prefixes(const WinePrefixSearch& search) {
    return linux_edition::discover_wine_prefixes(linux_edition::wine_home_from_environment(),
                                                 search);
}

std::optional<platform::WinePrefix> wine_prefix_at(const std::filesystem::path& folder) {
    auto path = linux_edition::acceptable_prefix(folder);
    if (!path) {
        return std::nullopt;
    }
    const auto home = linux_edition::wine_home_from_environment();
    // No store names a Wine for this folder, so the player's default runs it.
    return linux_edition::make_prefix(
        home, {*path, platform::WineStore::folder, {linux_edition::default_wine(home)}});
}

}  // namespace nimbo::stores
