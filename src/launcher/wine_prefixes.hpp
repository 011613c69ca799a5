#pragma once
// Which Wine prefix the game and the multiplayer client live in, for an
// edition that runs them through Wine: every prefix found, what each holds,
// their order, and the player's choice, kept in a small file beside the logs.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.hpp"
#include "platform/wine_prefixes.hpp"
#include "stores/wine_prefixes.hpp"

namespace nimbo::launcher {

// Where the player's choice is kept, in the launcher directory.
inline constexpr std::string_view chosen_prefix_file_name = "nimbo-launcher-wine-prefix.json";

// GTA V's Steam applications (Legacy 271590, Enhanced 3240220) and the files
// that show its folder.
stores::WinePrefixSearch game_prefix_search();

struct PrefixCandidate {
    platform::WinePrefix prefix;
    bool game = false;    // the game is installed in it
    bool client = false;  // the multiplayer client is registered in it, with its updater
    bool chosen = false;

    bool operator==(const PrefixCandidate&) const = default;
};

// Whether the registry or drive C: of a prefix (as `view` sees it) shows a
// GTA V installation: the keys the Rockstar, Steam and Epic installations
// write, or the game in the folders they install to.
bool prefix_holds_game(const platform::System& view);

// Whether the multiplayer client's uninstall entry in the prefix names a
// folder with its updater.
bool prefix_holds_client(const platform::System& view);

// Each prefix with what it holds, looked at through its own registry and
// drive C: (`system` lends everything else).
std::vector<PrefixCandidate> examine_prefixes(const platform::System& system,
                                              std::vector<platform::WinePrefix> prefixes);

// The order of choice: game and client, then game, then WINEPREFIX, then the
// other stores' prefixes, then ~/.wine, and a Flatpak's own prefixes last;
// otherwise as found.
void order_prefixes(std::vector<PrefixCandidate>& candidates);

// The prefix saved by the player, if the file holds one.
std::optional<std::filesystem::path> read_chosen_prefix(const std::filesystem::path& file);
// Saves the player's choice, replacing the file whole (a new file renamed
// over the old one), so a crash leaves the old choice or the new one.
std::expected<void, std::string> save_chosen_prefix(const std::filesystem::path& file,
                                                    const std::filesystem::path& prefix);
// The file of the choice in the launcher directory; nothing when that is unknown.
std::optional<std::filesystem::path> chosen_prefix_file(const platform::Files& files);

struct PrefixChoice {
    std::vector<PrefixCandidate> candidates;  // in the order of choice, one marked chosen
    // The saved prefix that is no longer there, when the choice fell back.
    std::optional<std::filesystem::path> gone;

    const PrefixCandidate* chosen() const;
};

// Looks at a folder the player chose that discovery did not find: a
// candidate when it still is a prefix.
using FolderExaminer = std::function<std::optional<PrefixCandidate>(const std::filesystem::path&)>;

// Marks the saved prefix chosen when it is a candidate or still a prefix
// (added at the end then), else the first candidate that is not a Flatpak's
// own (none may be).
PrefixChoice choose_prefix(std::vector<PrefixCandidate> ordered,
                           const std::optional<std::filesystem::path>& saved,
                           const FolderExaminer& examine_folder);

// Discovery, what each prefix holds, the order and the saved choice.
PrefixChoice find_prefix_choice(const platform::System& system);

// The folder the player chose, as a candidate, when it is a prefix.
std::optional<PrefixCandidate> examine_folder(const platform::System& system,
                                              const std::filesystem::path& folder);

// The choice made at start: logs the prefix chosen (and the saved one that
// is gone) and returns it; nothing when there is no prefix at all.
std::optional<platform::WinePrefix> choose_prefix_at_start(const platform::System& system);

// One line of "--wine-prefixes": {"path","store","wine","game","client","chosen"}.
std::string prefix_json_line(const PrefixCandidate& candidate);

}  // namespace nimbo::launcher
