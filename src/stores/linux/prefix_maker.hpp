#pragma once
// How each store's prefix becomes one entry of the list.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wine_prefixes.hpp"
#include "stores/linux/wine_home.hpp"

namespace nimbo::stores::linux_edition {

// The Wine a store runs a prefix with.
struct StoreWine {
    platform::WineCommand command;
    // The Wine build as the store names it; without one, the Wine program's
    // own file name ("wine", "proton").
    std::optional<std::string> name = std::nullopt;
};

// What a store records of one prefix.
struct StorePrefix {
    std::filesystem::path folder;
    platform::WineStore store = platform::WineStore::home;
    StoreWine wine;
    bool store_has_game = false;
    // The Flatpak application whose records these are, if any.
    std::string_view flatpak_app = {};
};

// `folder` as a prefix the player may use: a checked folder (see
// checked_folder) holding drive_c or system.reg, which no other user owns;
// its canonical path.
std::optional<std::filesystem::path> acceptable_prefix(const std::filesystem::path& folder);

// The Flatpak application whose own folder (~/.var/app/<id>) holds `path`,
// wherever its links lead; nothing for a path outside them.
std::optional<std::string> flatpak_app_of(const WineHome& home, const std::filesystem::path& path);

// The prefix `record` names, its folder already checked. It is a Flatpak's
// when the record is, or when its folder or its Wine lies in one's own folder.
platform::WinePrefix make_prefix(const WineHome& home, StorePrefix record);

// make_prefix of `record`, added to `found` when acceptable_prefix takes its folder.
void add_prefix(std::vector<platform::WinePrefix>& found, const WineHome& home, StorePrefix record);

// The runner `name` of a store's `runners` folder, named after it, when the
// name stays one component and "<runners>/<name>/bin/wine" is there; else the
// player's default Wine.
StoreWine runner_or_default(const WineHome& home, const std::filesystem::path& runners,
                            const std::optional<std::string>& name);

}  // namespace nimbo::stores::linux_edition
