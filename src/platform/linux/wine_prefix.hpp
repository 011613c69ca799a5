#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/wine_prefixes.hpp"

namespace nimbo::platform::linux_edition {

// The Wine prefix the player's Windows programs live in: $WINEPREFIX, or
// ~/.wine when it is not set.
std::filesystem::path wine_prefix();

// A prefix and the Wine that runs it.
struct WineTarget {
    std::filesystem::path prefix;
    WineCommand wine;
    // The Flatpak application whose sandbox the prefix belongs to (see
    // WinePrefix): nothing runs in it from here.
    std::string flatpak_app = {};
};

// The selected prefix, or without one (or without a selection) the
// environment's: wine_prefix() run by $WINE, else "wine".
WineTarget wine_target(const WineSelection* selection);

// How the Windows program `program` starts with `arguments` in the target:
// the command line of the target's Wine, and the environment it needs (the
// target's own variables and WINEPREFIX); "permission denied" for a Flatpak's
// sandbox, where nothing runs from here.
struct WineStart {
    std::vector<std::string> command;
    std::vector<std::string> environment;
};
std::expected<WineStart, OsError> wine_start(const WineTarget& target, const std::string& program,
                                             const std::vector<std::string>& arguments = {});

}  // namespace nimbo::platform::linux_edition
