/*
 * Takes the environment once into a WineHome, from which the other functions derive the default
 * Wine, the base folders and configured paths without reading the environment again. Finders can
 * thus work on any home handed to them.
 */
#include "stores/linux/wine_home.hpp"

#include "platform/environment.hpp"

namespace nimbo::stores::linux_edition {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> set_variable(const char* name) {
    auto value = platform::environment_variable(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

WineHome wine_home_from_environment() {
    // Without a known home folder "/" stands in, which keeps the home absolute.
    return {platform::home_folder().value_or("/"), set_variable("WINEPREFIX"), set_variable("WINE"),
            set_variable("XDG_DATA_HOME"), set_variable("XDG_CONFIG_HOME")};
}

platform::WineCommand default_wine(const WineHome& home) {
    return {home.wine.value_or("wine"), {}, {}};
}

fs::path data_home(const WineHome& home) {
    // A relative value is ignored like an unset one, as it would depend on the working folder.
    if (home.xdg_data_home && fs::path(*home.xdg_data_home).is_absolute()) {
        return *home.xdg_data_home;
    }
    return home.home / ".local" / "share";
}

fs::path config_home(const WineHome& home) {
    if (home.xdg_config_home && fs::path(*home.xdg_config_home).is_absolute()) {
        return *home.xdg_config_home;
    }
    return home.home / ".config";
}

std::optional<fs::path> configured_path(const WineHome& home, std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // With home /home/p, "~/Games" drops two characters and gives /home/p/Games, while a lone "~"
    // drops one. "~name/x" is not expanded and is refused below as relative.
    if (text == "~" || text.starts_with("~/")) {
        return (home.home / std::string(text.substr(text.size() > 1 ? 2 : 1))).lexically_normal();
    }
    const fs::path path{std::string(text)};
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path.lexically_normal();
}

}  // namespace nimbo::stores::linux_edition
