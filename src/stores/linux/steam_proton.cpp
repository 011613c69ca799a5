// Steam's Proton prefixes: in every library, the game's compatibility data
// compatdata/<id> with the prefix in "pfx", and the Proton build that last
// ran it (named in the compatibility data's config_info, else mapped in
// Steam's config.vdf).
#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/bounded_file.hpp"
#include "stores/folders.hpp"
#include "stores/key_values.hpp"
#include "stores/linux/prefix_maker.hpp"
#include "stores/linux/store_search.hpp"
#include "stores/steam.hpp"

namespace nimbo::stores::linux_edition {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view flatpak_steam = "com.valvesoftware.Steam";

struct Proton {
    fs::path folder;  // holds the "proton" script
    std::string name;
};

// This script is what gets run, so a folder without it is no usable Proton, whatever its name. An
// unreadable folder counts as not holding it.
bool holds_proton(const fs::path& folder) {
    std::error_code error;
    return fs::is_regular_file(folder / "proton", error);
}

// The Proton whose files config_info names: the nearest folder above one of
// its paths that holds the "proton" script.
std::optional<Proton> proton_of_config_info(const fs::path& compat_data,
                                            const StoreSearch& search) {
    // A missing or oversized config_info is no failure of the prefix: find_in_root then asks the
    // mapping in config.vdf.
    auto text = platform::read_bounded_file(compat_data / "config_info",
                                            search.limits.max_small_file_bytes);
    if (!text) {
        return std::nullopt;
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // The last line may lack its newline; taking all that is left then empties the rest and
        // ends the loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        auto path = configured_path(search.home, line);
        // configured_path would also expand "~/", but only lines written as absolute paths count
        // here. Other lines, such as a bare version, are passed over.
        if (!path || !line.starts_with('/')) {
            continue;
        }
        fs::path folder = *path;
        // The climb starts at the path itself and tests at most eight folders, stopping before the
        // root. From /g/Proton 9.0/files/lib it tests lib, then files, then "Proton 9.0", whose
        // folder name becomes the name of the build.
        for (int up = 0; up < 8 && folder.has_relative_path();
             ++up, folder = folder.parent_path()) {
            if (holds_proton(folder)) {
                return Proton{folder, folder.filename().string()};
            }
        }
    }
    return std::nullopt;
}

// "proton_9" is "Proton 9.0", "proton_63" "Proton 6.3", "proton_513"
// "Proton 5.13"; the experimental and hotfix builds have names of their own.
std::optional<std::string> official_proton_folder(std::string_view tool) {
    if (tool == "proton_experimental") {
        return "Proton - Experimental";
    }
    if (tool == "proton_hotfix") {
        return "Proton Hotfix";
    }
    if (!tool.starts_with("proton_")) {
        return std::nullopt;
    }
    const std::string_view digits = tool.substr(7);
    // One to four digits are taken; anything else is no official build and gives nothing. The
    // unsigned char matters, since isdigit is undefined for negative values.
    if (digits.empty() || digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    if (digits.size() == 1) {
        return "Proton " + std::string(digits) + ".0";
    }
    // The first digit is the major version and the others the minor: "513" splits into "5" and
    // "13".
    return "Proton " + std::string(digits.substr(0, 1)) + "." + std::string(digits.substr(1));
}

// The tool Steam's config.vdf maps the application (else every application,
// "0") to, looked up among the compatibility tools the user installed and
// Steam's own Proton builds in the libraries.
std::optional<Proton> proton_of_mapping(const fs::path& root, const std::string& app_id,
                                        const std::vector<fs::path>& libraries,
                                        const StoreSearch& search) {
    auto config = read_key_values(root / "config" / "config.vdf", search.limits.max_config_bytes);
    const KeyValues* mapping = config ? config->find_path({"InstallConfigStore", "Software",
                                                           "Valve", "Steam", "CompatToolMapping"})
                                      : nullptr;
    if (mapping == nullptr) {
        return std::nullopt;
    }
    const std::string* tool = nullptr;
    // The application's own entry goes before the general one. An entry that is missing, is no
    // block or has an empty name falls through to "0", and if that names no tool either, the
    // mapping gives nothing.
    for (const std::string& key : {app_id, std::string("0")}) {
        const KeyValues* entry = mapping->find(key);
        tool = entry != nullptr && entry->is_block ? entry->value_of("name") : nullptr;
        if (tool != nullptr && !tool->empty()) {
            break;
        }
    }
    if (tool == nullptr || tool->empty()) {
        return std::nullopt;
    }
    // Installed tools are searched before the official names, so one that declares the mapped name
    // wins. The tool is matched by the name declared in its compatibilitytool.vdf, not by its
    // folder's name.
    for (const auto& folder :
         folder_entries(root / "compatibilitytools.d", search.limits.max_folder_entries)) {
        auto declared =
            read_key_values(folder / "compatibilitytool.vdf", search.limits.max_small_file_bytes);
        const KeyValues* entry =
            declared ? declared->find_path({"compatibilitytools", "compat_tools", *tool}) : nullptr;
        const std::string* install = entry != nullptr ? entry->value_of("install_path") : nullptr;
        // The system's file calls stop at a NUL, so the path tested would differ from the string
        // kept.
        if (install == nullptr || install->find('\0') != std::string::npos) {
            continue;
        }
        const fs::path install_path(*install);
        // A relative install_path counts from the tool's own folder: "." means that folder itself.
        // A tool whose folder lacks the script is passed over and the search goes on.
        const auto tool_folder =
            (install_path.is_absolute() ? install_path : folder / install_path).lexically_normal();
        if (holds_proton(tool_folder)) {
            const std::string* display = entry->value_of("display_name");
            return Proton{tool_folder, display != nullptr ? *display : *tool};
        }
    }
    // The build may lie in another library than the game, so each library of this root is tried in
    // turn.
    if (auto official = official_proton_folder(*tool)) {
        for (const auto& library : libraries) {
            const auto folder = library / "steamapps" / "common" / *official;
            if (holds_proton(folder)) {
                return Proton{folder, *official};
            }
        }
    }
    return std::nullopt;
}

// The prefixes of the Steam at `root`; a Flatpak Steam's (`flatpak_app`)
// include those in libraries outside its own folder, which it writes too.
void find_in_root(const fs::path& root, platform::WineStore store, std::string_view flatpak_app,
                  const StoreSearch& search, std::vector<platform::WinePrefix>& found) {
    // Adds at most one prefix per application id: libraries are put in order of preference, and
    // the first with an acceptable "pfx" is taken.
    const auto libraries = steam_libraries(root, search.limits);
    for (const auto& app_id : search.search.steam_app_ids) {
        // The id becomes a folder name below compatdata, so it must stay a single path component.
        if (!is_plain_name(app_id)) {
            continue;
        }
        bool game = false;
        std::vector<fs::path> ordered;
        for (const auto& library : libraries) {
            // The first library whose manifest shows the game moves to the front and the others
            // keep their order: with A, B and C, where B shows it, the order becomes B, A, C. Once
            // one is found, no further manifest is read.
            if (!game &&
                manifest_shows_game(library, app_id, search.search.game_files, search.limits)) {
                game = true;
                ordered.insert(ordered.begin(), library);
            } else {
                ordered.push_back(library);
            }
        }
        // An old compatdata folder can remain in a library the game has left, which is why the
        // order matters. The game flag belongs to the root as a whole: it stays true when the
        // prefix comes from a later library.
        for (const auto& library : ordered) {
            const auto compat_data = library / "steamapps" / "compatdata" / app_id;
            auto prefix = acceptable_prefix(compat_data / "pfx");
            if (!prefix) {
                continue;
            }
            auto proton = proton_of_config_info(compat_data, search);
            if (!proton) {
                proton = proton_of_mapping(root, app_id, libraries, search);
            }
            // The default Wine stands until a Proton is found, so a prefix whose build is gone is
            // still listed.
            StorePrefix record{*prefix, store, {default_wine(search.home)}, game, flatpak_app};
            if (proton) {
                std::error_code error;
                // Proton gets the compatibility data folder, the parent of "pfx", with links
                // resolved where possible; if that fails, the path as built is used.
                const auto data = fs::canonical(compat_data, error);
                record.wine = {{(proton->folder / "proton").string(),
                                {"run"},
                                {"STEAM_COMPAT_DATA_PATH=" + (error ? compat_data : data).string(),
                                 "STEAM_COMPAT_CLIENT_INSTALL_PATH=" + root.string(),
                                 "SteamAppId=" + app_id, "SteamGameId=" + app_id}},
                               proton->name};
            }
            // acceptable_prefix has already taken this folder, so make_prefix is called without
            // add_prefix and its second check.
            found.push_back(make_prefix(search.home, std::move(record)));
            break;
        }
    }
}

}  // namespace

// The order of the places is kept in the result, and the Heroic finder relies on it by taking the
// first native root.
std::vector<fs::path> steam_roots(const WineHome& home, bool flatpak) {
    const fs::path flatpak_home = home.home / ".var/app" / flatpak_steam;
    const std::vector<fs::path> places =
        flatpak ? std::vector<fs::path>{flatpak_home / ".local/share/Steam",
                                        flatpak_home / "data/Steam", flatpak_home / ".steam/steam"}
                : std::vector<fs::path>{data_home(home) / "Steam", home.home / ".local/share/Steam",
                                        home.home / ".steam/steam", home.home / ".steam/root",
                                        home.home / ".steam/debian-installation"};
    std::vector<fs::path> roots;
    for (const auto& place : places) {
        auto root = steam_folder(place);
        // Several places often are links to one installation, so the folder steam_folder returns
        // is compared, not the place it was asked about.
        if (root && std::find(roots.begin(), roots.end(), *root) == roots.end()) {
            roots.push_back(*root);
        }
    }
    return roots;
}

void find_steam_prefixes(const StoreSearch& search, std::vector<platform::WinePrefix>& found) {
    const auto native = steam_roots(search.home, false);
    for (const auto& root : native) {
        find_in_root(root, platform::WineStore::steam, {}, search, found);
    }
    for (const auto& root : steam_roots(search.home, true)) {
        // A native place may link into the Flatpak's folder. Such a root was searched above and
        // keeps the native store; make_prefix can still tell the application from where the prefix
        // lies.
        if (std::find(native.begin(), native.end(), root) == native.end()) {
            find_in_root(root, platform::WineStore::steam_flatpak, flatpak_steam, search, found);
        }
    }
}

}  // namespace nimbo::stores::linux_edition
