#pragma once
// The part of the player's environment the Wine stores are found by.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wine_prefixes.hpp"

namespace nimbo::stores::linux_edition {

struct WineHome {
    std::filesystem::path home;  // absolute
    std::optional<std::string> wineprefix;
    std::optional<std::string> wine;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> xdg_config_home;
};

// Read from this process's environment; an empty variable counts as unset, as
// the base-directory rules ask.
WineHome wine_home_from_environment();

// The Wine the player runs by default: $WINE, else "wine" from PATH.
platform::WineCommand default_wine(const WineHome& home);

// $XDG_DATA_HOME when absolute, else ~/.local/share; likewise ~/.config.
std::filesystem::path data_home(const WineHome& home);
std::filesystem::path config_home(const WineHome& home);

// An absolute path given by configuration, "~/" expanded; nothing for a
// relative one or one with a NUL.
std::optional<std::filesystem::path> configured_path(const WineHome& home, std::string_view text);

}  // namespace nimbo::stores::linux_edition
