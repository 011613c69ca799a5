#pragma once
// The Wine prefixes of a player's home, store by store.
#include <vector>

#include "platform/wine_prefixes.hpp"
#include "stores/limits.hpp"
#include "stores/linux/wine_home.hpp"
#include "stores/wine_prefixes.hpp"

namespace nimbo::stores::linux_edition {

// The prefixes of `home`, in the order of find_wine_prefixes.
std::vector<platform::WinePrefix> discover_wine_prefixes(const WineHome& home,
                                                         const WinePrefixSearch& search,
                                                         const StoreLimits& limits = {});

}  // namespace nimbo::stores::linux_edition
