/*
 * Finds out which Wine prefix to run in and remembers the player's answer. Prefixes from the
 * stores are examined through their own registry and drive, ranked, and matched against the saved
 * path by choose_prefix, which marks one as chosen. Startup logs that result and returns its
 * prefix, while choose_player_prefix saves a new path, selects it and runs the same marking again.
 * The saved file is the only state kept between runs.
 */
#include "launcher/wine_prefixes.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "launcher/discovery.hpp"
#include "launcher/logging.hpp"
#include "launcher/registry_text.hpp"

namespace nimbo::launcher {
namespace {

namespace fs = std::filesystem;

// Any one of these files marks a game folder. The list serves both the folder check here and the
// search handed to the stores.
const std::vector<std::string> game_files = {"GTA5.exe", "GTA5_Enhanced.exe", "PlayGTAV.exe"};

// Values that name the game's folder: the Rockstar Games Launcher's
// InstallFolder, and the folder the Steam and Epic editions record for it.
struct GameKey {
    std::u16string_view path;
    std::u16string_view value;
};
constexpr GameKey game_keys[] = {
    {u"SOFTWARE\\WOW6432Node\\Rockstar Games\\Grand Theft Auto V", u"InstallFolder"},
    {u"SOFTWARE\\Rockstar Games\\Grand Theft Auto V", u"InstallFolder"},
    {u"SOFTWARE\\WOW6432Node\\Rockstar Games\\GTAV", u"InstallFolderSteam"},
    {u"SOFTWARE\\WOW6432Node\\Rockstar Games\\GTAV", u"InstallFolderEpic"},
    {u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 271590",
     u"InstallLocation"},
    {u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 3240220",
     u"InstallLocation"},
};

// Where the stores install the game inside a prefix.
constexpr std::string_view game_folders[] = {
    "C:\\Program Files\\Rockstar Games\\Grand Theft Auto V",
    "C:\\Program Files\\Rockstar Games\\Grand Theft Auto V Enhanced",
    "C:\\Program Files\\Epic Games\\GTAV",
    "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Grand Theft Auto V",
    "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Grand Theft Auto V Enhanced",
};

// Translates the Windows path through the prefix's own drives before looking. A path that cannot
// be translated means no game.
bool folder_holds_game(const platform::System& view, std::string_view windows_folder) {
    auto folder = view.windows_paths.to_native(windows_folder);
    if (!folder) {
        return false;
    }
    for (const auto& file : game_files) {
        // The error_code form keeps an unreadable folder from throwing; it just counts as not
        // holding the file.
        std::error_code error;
        if (std::filesystem::is_regular_file(view.windows_paths.find_inside(*folder, file),
                                             error)) {
            return true;
        }
    }
    return false;
}

// Lower ranks come first. A home prefix with the game but no client gets 1 and so beats an
// environment prefix without the game, which gets 2.
int rank_of(const PrefixCandidate& candidate) {
    // Listed, but nothing of a Flatpak's sandbox runs from here.
    if (!candidate.prefix.flatpak_app.empty()) {
        return 5;
    }
    if (candidate.game && candidate.client) {
        return 0;
    }
    if (candidate.game) {
        return 1;
    }
    // Reached only without the game. A client alone does not raise the rank, so the store decides.
    switch (candidate.prefix.store) {
        case platform::WineStore::environment:
            return 2;
        case platform::WineStore::home:
            return 4;
        default:
            return 3;
    }
}

bool exists_as_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Takes over the prefix and fills in what it holds. When no view of it can be opened, the store's
// own word on the game stands and the client counts as absent.
PrefixCandidate examine(const platform::System& system, platform::WinePrefix prefix) {
    PrefixCandidate candidate{std::move(prefix)};
    candidate.game = candidate.prefix.store_has_game;
    if (auto view = platform::view_prefix(candidate.prefix.path)) {
        // A mixed system: registry and Windows paths come from the prefix, everything else from
        // the running system. The checks below can therefore be the same code that works on any
        // system.
        const platform::System seen{system.files,         system.message_box, system.shell,
                                    view->registry(),     system.processes,   system.local_ipc,
                                    view->windows_paths()};
        // When the store already reported the game, the registry and folder search is skipped.
        candidate.game = candidate.game || prefix_holds_game(seen);
        candidate.client = prefix_holds_client(seen);
    }
    return candidate;
}

std::string describe(const platform::WinePrefix& prefix) {
    return prefix.path.string() + " (" + std::string(platform::wine_store_name(prefix.store)) +
           ", " + prefix.wine_name + ")";
}

}  // namespace

stores::WinePrefixSearch game_prefix_search() {
    return {{"271590", "3240220"}, game_files};
}

// Tries the recorded folders first and the usual ones last. A missing key or value, or a recorded
// folder without a game file, only moves the search on to the next key.
bool prefix_holds_game(const platform::System& view) {
    for (const auto& [path, value] : game_keys) {
        auto key = view.registry.open_key(platform::RegistryRoot::local_machine, path);
        if (!key) {
            continue;
        }
        auto folder = read_registry_text(**key, value);
        if (!folder) {
            continue;
        }
        // A folder recorded with its "GTAV" subfolder counts by its parent too.
        if (folder_holds_game(view, *folder)) {
            return true;
        }
        // For a recorded "C:\Games\V\GTAV" this looks in "C:\Games\V" as well.
        if (auto parent = platform::windows_path_parent(*folder);
            parent && folder_holds_game(view, *parent)) {
            return true;
        }
    }
    return std::any_of(std::begin(game_folders), std::end(game_folders),
                       [&](std::string_view folder) { return folder_holds_game(view, folder); });
}

bool prefix_holds_client(const platform::System& view) {
    return resolve_install_dir(view, InstallSource::registered).has_value();
}

std::vector<PrefixCandidate> examine_prefixes(const platform::System& system,
                                              std::vector<platform::WinePrefix> prefixes) {
    std::vector<PrefixCandidate> candidates;
    for (auto& prefix : prefixes) {
        candidates.push_back(examine(system, std::move(prefix)));
    }
    return candidates;
}

void order_prefixes(std::vector<PrefixCandidate>& candidates) {
    // The sort must be stable so that equal ranks keep discovery order: ranks 3, 0, 3 become 0, 3,
    // 3 with the two threes not swapped.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return rank_of(a) < rank_of(b); });
}

// Every defect, from a missing file to a wrong JSON type, reads as no saved choice, so a damaged
// file cannot stop the start.
std::optional<fs::path> read_chosen_prefix(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // A few hundred bytes when written by us; anything much larger is not.
    std::string text(64 * 1024, '\0');
    // Reading a shorter file sets the stream's fail state, which is expected here; gcount tells
    // how many bytes really arrived.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
    // fails the next test.
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto path = document.find("winePrefix");
    if (path == document.end() || !path->is_string()) {
        return std::nullopt;
    }
    const fs::path chosen(path->get<std::string>());
    // A relative path would depend on the current directory, so it is refused.
    if (!chosen.is_absolute()) {
        return std::nullopt;
    }
    return chosen;
}

std::expected<void, std::string> save_chosen_prefix(const fs::path& file, const fs::path& prefix) {
    // By default dump throws on text that is not UTF-8; the replace handler writes replacement
    // characters instead.
    const std::string text = nlohmann::json{{"winePrefix", prefix.string()}}.dump(
                                 -1, ' ', false, nlohmann::json::error_handler_t::replace) +
                             "\n";
    // The part file sits beside the target, so the rename stays within one directory.
    auto part = file;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffer, so a late failure such as a full disk shows in the check
        // below, before the old file is replaced.
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(part, ignored);
            return std::unexpected("cannot write " + part.string());
        }
    }
    std::error_code error;
    fs::rename(part, file, error);
    if (error) {
        fs::remove(part, error);
        return std::unexpected("cannot replace " + file.string());
    }
    return {};
}

// Unlike the log directory, this has no temporary folder to fall back on: a choice kept there
// might not last.
std::optional<fs::path> chosen_prefix_file(const platform::Files& files) {
    auto directory = launcher_directory(files);
    if (!directory) {
        return std::nullopt;
    }
    return *directory / chosen_prefix_file_name;
}

// The pointer leads into the candidates vector, so it is valid only while this object lives and
// the vector is unchanged. Null means nothing is marked.
const PrefixCandidate* PrefixChoice::chosen() const {
    for (const auto& candidate : candidates) {
        if (candidate.chosen) {
            return &candidate;
        }
    }
    return nullptr;
}

PrefixChoice choose_prefix(std::vector<PrefixCandidate> ordered,
                           const std::optional<fs::path>& saved,
                           const FolderExaminer& examine_folder) {
    PrefixChoice choice{std::move(ordered), std::nullopt};
    // Marks from an earlier choice are cleared first, because choose_player_prefix passes in
    // candidates that were already marked.
    for (auto& candidate : choice.candidates) {
        candidate.chosen = false;
    }
    if (saved) {
        for (auto& candidate : choice.candidates) {
            std::error_code error;
            // Equal paths match without touching the disk. Otherwise equivalent compares the
            // folders themselves, so a symbolic link to a prefix matches too; an error counts as
            // no match.
            if (candidate.prefix.path == *saved ||
                fs::equivalent(candidate.prefix.path, *saved, error)) {
                candidate.chosen = true;
                return choice;
            }
        }
        // The examiner may be empty, and calling an empty std::function throws, so it is tested
        // before use. The folder joins at the end, outside the ranking.
        if (auto folder = exists_as_folder(*saved) && examine_folder ? examine_folder(*saved)
                                                                     : std::nullopt) {
            folder->chosen = true;
            choice.candidates.push_back(std::move(*folder));
            return choice;
        }
        // Reached when the saved path is neither a candidate nor accepted by the examiner. It is
        // recorded for the log, and the choice falls through to the default pick.
        choice.gone = *saved;
    }
    // Never a Flatpak's own prefix unless the player chose it.
    auto first =
        std::find_if(choice.candidates.begin(), choice.candidates.end(),
                     [](const auto& candidate) { return candidate.prefix.flatpak_app.empty(); });
    if (first != choice.candidates.end()) {
        first->chosen = true;
    }
    return choice;
}

std::optional<PrefixCandidate> examine_folder(const platform::System& system,
                                              const fs::path& folder) {
    auto prefix = stores::wine_prefix_at(folder);
    if (!prefix) {
        return std::nullopt;
    }
    return examine(system, std::move(*prefix));
}

PrefixChoice find_prefix_choice(const platform::System& system) {
    // Ordering has to come before choosing, because without a usable saved path the first suitable
    // candidate wins.
    auto candidates = examine_prefixes(system, stores::find_wine_prefixes(game_prefix_search()));
    order_prefixes(candidates);
    const auto file = chosen_prefix_file(system.files);
    return choose_prefix(
        std::move(candidates), file ? read_chosen_prefix(*file) : std::nullopt,
        [&system](const fs::path& folder) { return examine_folder(system, folder); });
}

std::optional<platform::WinePrefix> choose_prefix_at_start(const platform::System& system) {
    const auto choice = find_prefix_choice(system);
    // Points into choice, which therefore has to stay alive and unchanged until the return below
    // copies the prefix.
    const PrefixCandidate* chosen = choice.chosen();
    if (choice.gone) {
        write_log(system, "wine prefix: the chosen prefix " + choice.gone->string() +
                              " is gone; using " +
                              (chosen != nullptr ? describe(chosen->prefix) : "the default"));
    }
    if (chosen == nullptr) {
        write_log(system, "wine prefix: none found; using the default");
        return std::nullopt;
    }
    write_log(system, "wine prefix: using " + describe(chosen->prefix) +
                          (chosen->game ? ", game" : "") + (chosen->client ? ", client" : ""));
    return chosen->prefix;
}

// The ordered JSON type keeps the members in the order written here.
nlohmann::ordered_json to_json(const PrefixCandidate& candidate) {
    return {
        {"path", candidate.prefix.path.string()},
        {"store", std::string(platform::wine_store_name(candidate.prefix.store))},
        {"wine", candidate.prefix.wine.program},
        {"wineName", candidate.prefix.wine_name},
        {"game", candidate.game},
        {"client", candidate.client},
        {"chosen", candidate.chosen},
    };
}

std::string prefix_json_line(const PrefixCandidate& candidate) {
    // Paths that are not UTF-8 are shown with replacement characters.
    return to_json(candidate).dump(-1, ' ', false,
                                   nlohmann::ordered_json::error_handler_t::replace);
}

// Both functions hold a reference to the system, so it must outlive the chooser. Prefixes are
// searched anew on each call, but the choice file's path is worked out once, here.
PrefixChooser prefix_chooser(const platform::System& system) {
    return {[&system] { return find_prefix_choice(system); },
            [&system](const fs::path& folder) { return examine_folder(system, folder); },
            chosen_prefix_file(system.files)};
}

namespace {

// The prefixes just found are tried first for either origin, and a match returns a copy of the
// candidate.
std::optional<PrefixCandidate> found_or_examined(const PrefixChooser& chooser,
                                                 const PrefixChoice& choice, const fs::path& path,
                                                 ChosenFrom from) {
    for (const auto& candidate : choice.candidates) {
        std::error_code error;
        if (candidate.prefix.path == path || fs::equivalent(candidate.prefix.path, path, error)) {
            return candidate;
        }
    }
    // A path the page sends may name any folder; only the player's own answer
    // to the dialog may bring in one that discovery did not find.
    if (from == ChosenFrom::folder_dialog && path.is_absolute() && chooser.examine_folder) {
        return chooser.examine_folder(path);
    }
    return std::nullopt;
}

}  // namespace

std::expected<PrefixChoice, std::string> choose_player_prefix(const PrefixChooser& chooser,
                                                              const platform::System& system,
                                                              platform::WineSelection& selection,
                                                              const fs::path& path,
                                                              ChosenFrom from) {
    // Checked before the search, as a choice that cannot be kept is refused outright.
    if (!chooser.choice_file) {
        return std::unexpected(std::string("the launcher's folder is unknown"));
    }
    auto choice = chooser.find_choice();
    auto chosen = found_or_examined(chooser, choice, path, from);
    if (!chosen) {
        return std::unexpected(from == ChosenFrom::listing
                                   ? "not one of the Wine prefixes found: " + path.string()
                                   : "not a Wine prefix: " + path.string());
    }
    // Saving comes before selecting, so when the write fails the running selection stays as it
    // was.
    if (auto saved = save_chosen_prefix(*chooser.choice_file, chosen->prefix.path); !saved) {
        return std::unexpected(saved.error());
    }
    selection.select(chosen->prefix);
    write_log(system, "wine prefix: the player chose " + describe(chosen->prefix));
    // Marks the choice again with the new path as the saved one, without a second search. A folder
    // that was not among the candidates is supplied by the lambda, already examined.
    return choose_prefix(std::move(choice.candidates), chosen->prefix.path,
                         [&chosen](const fs::path&) { return chosen; });
}

}  // namespace nimbo::launcher
