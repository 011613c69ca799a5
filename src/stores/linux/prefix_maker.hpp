#pragma once
// How each store's prefix becomes one entry of the list.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/wine_prefixes.hpp"

namespace nimbo::stores::linux_edition {

// `folder` as a prefix the player may use: a checked folder (see
// checked_folder) holding drive_c or system.reg; its canonical path.
std::optional<std::filesystem::path> acceptable_prefix(const std::filesystem::path& folder);

// The prefix at `path` (already checked) as `store` records it, run by
// `wine`. The Wine is named as the store names it, else by its program's file
// name ("wine", "proton").
platform::WinePrefix make_prefix(std::filesystem::path path, platform::WineStore store,
                                 platform::WineCommand wine,
                                 std::optional<std::string> wine_name = std::nullopt,
                                 bool store_has_game = false);

// make_prefix of `folder`, added to `found` when acceptable_prefix takes it.
void add_prefix(std::vector<platform::WinePrefix>& found, const std::filesystem::path& folder,
                platform::WineStore store, platform::WineCommand wine,
                std::optional<std::string> wine_name = std::nullopt, bool store_has_game = false);

// The Wine program of a runner folder ("<folder>/bin/wine"), if it is there.
std::optional<std::filesystem::path> runner_wine(const std::filesystem::path& runner_folder);

}  // namespace nimbo::stores::linux_edition
