#pragma once
// The page's calls about Wine prefixes (the settings row of an edition that
// runs the game through Wine), and the support listing "--wine-prefixes".
//
//   wine.prefixes      {}        -> {"supported", "prefixes": [{"path", "store",
//                                   "wine", "wineName", "game", "client", "chosen"}]}
//   wine.choose        {"path"}  -> the same listing with that prefix chosen; the
//                                   path must be one of the listing's
//   wine.chooseFolder  {}        -> the system's folder dialog, then the listing
//                                   with the folder chosen when it is a prefix;
//                                   null when the player cancelled
//
// Each reads every prefix's registry, so each runs on a worker.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/wine_prefixes.hpp"
#include "platform/system.hpp"
#include "platform/wine_prefixes.hpp"
#include "webhost/blocking_calls.hpp"
#include "webhost/page_calls.hpp"

namespace nimbo::app {

// Shows the system's folder dialog and hands its answer to the callback on
// the main loop: the folder, or nothing when the player cancelled.
using FolderPicker =
    std::function<void(std::function<void(std::optional<std::filesystem::path>)> chosen)>;

struct WinePrefixContext {
    platform::System& system;
    platform::WineSelection& selection;
    launcher::PrefixChooser chooser;
    webhost::BlockingCalls blocking;
    FolderPicker pick_folder;
};

// The three calls; `context` must outlive the table.
std::vector<webhost::PageCall> wine_prefix_calls(WinePrefixContext& context);

// The listing of the page (see above).
nlohmann::json prefix_listing(const launcher::PrefixChoice& choice);

// Whether the program was started to print its prefixes for support.
bool asks_for_wine_prefixes(const std::vector<std::string>& arguments);
// Prints the prefixes in the order of choice, one JSON object a line; the
// exit code.
int print_wine_prefixes(const launcher::PrefixChoice& choice, std::ostream& out);

}  // namespace nimbo::app
