#pragma once
// The Wine stores of the Linux edition, each read by a file of its own; the
// discovery asks them in its order.
#include <filesystem>
#include <vector>

#include "platform/wine_prefixes.hpp"
#include "stores/limits.hpp"
#include "stores/linux/wine_home.hpp"
#include "stores/wine_prefixes.hpp"

namespace nimbo::stores::linux_edition {

struct StoreSearch {
    const WineHome& home;
    const WinePrefixSearch& search;
    const StoreLimits& limits;
};

// Each adds what it finds to `found`, in its own order.
void find_environment_prefix(const StoreSearch& search, std::vector<platform::WinePrefix>& found);
void find_steam_prefixes(const StoreSearch& search, std::vector<platform::WinePrefix>& found);
void find_lutris_prefixes(const StoreSearch& search, std::vector<platform::WinePrefix>& found);
void find_heroic_prefixes(const StoreSearch& search, std::vector<platform::WinePrefix>& found);
void find_bottles_prefixes(const StoreSearch& search, std::vector<platform::WinePrefix>& found);
void find_home_prefix(const StoreSearch& search, std::vector<platform::WinePrefix>& found);

// The Steam installations of `home` (native, else Flatpak), each once, native
// first; Heroic's Proton builds name the first as their Steam client.
std::vector<std::filesystem::path> steam_roots(const WineHome& home, bool flatpak);

}  // namespace nimbo::stores::linux_edition
