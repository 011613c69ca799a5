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

#include <nlohmann/json.hpp>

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

// A candidate as the page and "--wine-prefixes" show it:
// {"path","store","wine","wineName","game","client","chosen"}.
nlohmann::ordered_json to_json(const PrefixCandidate& candidate);
// One line of "--wine-prefixes": the candidate's JSON.
std::string prefix_json_line(const PrefixCandidate& candidate);

// Where a path the player chose comes from.
enum class ChosenFrom {
    listing,        // a row of the prefixes found, as the page listed them
    folder_dialog,  // the system's folder dialog, which the player answered
};

// How the player's choice finds the prefixes and keeps the choice.
struct PrefixChooser {
    // The prefixes and the saved choice as they are now.
    std::function<PrefixChoice()> find_choice;
    // A folder the player picked, as a candidate when it is a prefix.
    FolderExaminer examine_folder;
    // Where the choice is kept; nothing when the launcher directory is unknown.
    std::optional<std::filesystem::path> choice_file;
};

// Over the real discovery, keeping the choice beside the logs.
PrefixChooser prefix_chooser(const platform::System& system);

// The player's choice of `path`: one of the prefixes found, or, from the
// folder dialog only, a folder that is a prefix discovery missed. It is
// saved, selected for what runs next and logged; the answer is the choice as
// the next start will see it.
std::expected<PrefixChoice, std::string> choose_player_prefix(const PrefixChooser& chooser,
                                                              const platform::System& system,
                                                              platform::WineSelection& selection,
                                                              const std::filesystem::path& path,
                                                              ChosenFrom from);

}  // namespace nimbo::launcher
