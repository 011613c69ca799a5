// Heroic keeps one JSON file per game, an object under the game's name with
// winePrefix and wineVersion {bin, name, type}. A Proton build runs as
// "proton run" with the prefix folder as its compatibility data, whose
// "pfx" is the prefix itself.
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/json_depth.hpp"
#include "platform/bounded_file.hpp"
#include "stores/folders.hpp"
#include "stores/linux/prefix_maker.hpp"
#include "stores/linux/store_search.hpp"

namespace nimbo::stores::linux_edition {
namespace fs = std::filesystem;

namespace {

// The member `key` of a JSON object where it lies, never a copy; nothing when
// `object` is none or no object, or has no such member.
const nlohmann::json* json_member(const nlohmann::json* object, const char* key) {
    if (object == nullptr || !object->is_object()) {
        return nullptr;
    }
    const auto member = object->find(key);
    return member == object->end() ? nullptr : &*member;
}

// The string member `key` of a JSON object, or nothing.
std::optional<std::string> json_string(const nlohmann::json* object, const char* key) {
    const nlohmann::json* member = json_member(object, key);
    if (member == nullptr || !member->is_string()) {
        return std::nullopt;
    }
    return member->get<std::string>();
}

}  // namespace

void find_heroic_prefixes(const StoreSearch& search, std::vector<platform::WinePrefix>& found) {
    const auto steam = steam_roots(search.home, false);
    const std::string steam_client =
        steam.empty() ? (search.home.home / ".steam" / "steam").string() : steam.front().string();
    constexpr std::string_view flatpak = "com.heroicgameslauncher.hgl";
    const std::pair<fs::path, std::string_view> places[] = {
        {config_home(search.home) / "heroic" / "GamesConfig", {}},
        {search.home.home / ".var/app" / flatpak / "config/heroic/GamesConfig", flatpak},
    };
    for (const auto& [configs, app] : places) {
        for (const auto& file : folder_entries(configs, search.limits.max_folder_entries)) {
            if (file.extension() != ".json") {
                continue;
            }
            auto text = platform::read_bounded_file(file, search.limits.max_small_file_bytes);
            if (!text) {
                continue;
            }
            // Refused while it is read when it nests deeper than a store's
            // file does: copying or comparing such a document recurses.
            if (base::json_nesting(*text, search.limits.max_json_depth) !=
                base::JsonNesting::within_limit) {
                continue;
            }
            const auto document = nlohmann::json::parse(*text, nullptr, false);
            if (!document.is_object()) {
                continue;
            }
            for (const auto& item : document.items()) {
                const auto& settings = item.value();
                auto prefix_text = json_string(&settings, "winePrefix");
                auto prefix =
                    prefix_text ? configured_path(search.home, *prefix_text) : std::nullopt;
                if (!prefix) {
                    continue;
                }
                StoreWine wine{default_wine(search.home)};
                const nlohmann::json* version = json_member(&settings, "wineVersion");
                const auto bin_text = json_string(version, "bin");
                auto bin = bin_text ? configured_path(search.home, *bin_text) : std::nullopt;
                std::error_code error;
                if (bin && fs::is_regular_file(*bin, error)) {
                    if (json_string(version, "type") == "proton") {
                        wine.command = {bin->string(),
                                        {"run"},
                                        {"STEAM_COMPAT_DATA_PATH=" + prefix->string(),
                                         "STEAM_COMPAT_CLIENT_INSTALL_PATH=" + steam_client}};
                        prefix = *prefix / "pfx";
                    } else {
                        wine.command = {bin->string(), {}, {}};
                    }
                    wine.name = json_string(version, "name");
                }
                add_prefix(found, search.home,
                           {*prefix, platform::WineStore::heroic, std::move(wine), false, app});
            }
        }
    }
}

}  // namespace nimbo::stores::linux_edition
