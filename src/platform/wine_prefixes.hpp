#pragma once
// A Wine prefix with the Wine that runs it, and the one that Windows programs
// use now. An edition without Wine has none. (Where the player's prefixes
// are is the stores' knowledge.)
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.hpp"
#include "platform/windows_path.hpp"

namespace nimbo::platform {

// How a Windows program is started in a prefix: `program`, then `arguments`,
// then the Windows program and its own arguments, with `environment`
// ("NAME=value") laid over the inherited one and WINEPREFIX set to the prefix.
struct WineCommand {
    std::string program = "wine";  // an absolute path, or a name looked up in PATH
    std::vector<std::string> arguments;
    std::vector<std::string> environment;

    bool operator==(const WineCommand&) const = default;
};

// Where a prefix was found.
enum class WineStore {
    environment,    // WINEPREFIX
    steam,          // Steam's Proton
    steam_flatpak,  // Steam installed from Flathub
    lutris,
    heroic,
    bottles,
    home,    // ~/.wine
    folder,  // a folder the player chose
};

// The store's name as support and the page see it: "WINEPREFIX", "steam",
// "steam-flatpak", "lutris", "heroic", "bottles", "wine", "folder".
std::string_view wine_store_name(WineStore store);

struct WinePrefix {
    std::filesystem::path path;
    WineStore store = WineStore::home;
    // The Wine build as the store names it ("Proton 9.0", "lutris-7.2-x86_64"), or "wine".
    std::string wine_name = "wine";
    WineCommand wine;
    // The store's own records show the game installed for this prefix (a
    // Steam manifest whose folder holds the game).
    bool store_has_game = false;
    // The Flatpak application ("com.valvesoftware.Steam") whose records or
    // own folder (~/.var/app/<id>) hold the prefix or its Wine: everything
    // there is the sandbox's, which whatever runs inside it may rewrite, so
    // nothing of it ever runs outside; empty for none.
    std::string flatpak_app = {};

    bool operator==(const WinePrefix&) const = default;
};

// Whether this edition runs Windows programs through Wine, so that the
// player has prefixes to choose from.
bool edition_uses_wine();

// Whether another user owns the folder `prefix`. Wine refuses to run in such
// a prefix: its programs and settings are that user's to change. False for a
// folder that is not there (Wine makes it, as this user) and on an edition
// without Wine.
bool prefix_owned_by_other_user(const std::filesystem::path& prefix);

// A prefix's own registry and paths, to look into a prefix that is not the
// one in use.
class PrefixView {
  public:
    virtual ~PrefixView() = default;
    virtual Registry& registry() = 0;
    virtual WindowsPaths& windows_paths() = 0;
};

// Nothing on an edition without Wine.
std::unique_ptr<PrefixView> view_prefix(const std::filesystem::path& prefix);

// The prefix Windows programs use now, shared by the registry, the paths, the
// shell and the processes of an edition with Wine. Until a choice is made it
// asks its resolver once, on first use (from any thread; the others wait); no
// prefix means the edition's default. Safe to use from several threads. The
// resolver may take long (it reads the stores' files and each prefix's
// registry), so nothing the window's loop runs may use it.
class WineSelection {
  public:
    using Resolver = std::function<std::optional<WinePrefix>()>;

    explicit WineSelection(Resolver resolve = {}) : resolve_(std::move(resolve)) {}

    std::optional<WinePrefix> selected() const;
    void select(std::optional<WinePrefix> prefix);
    // Asked on first use unless a prefix is selected before.
    void resolve_with(Resolver resolve);

  private:
    mutable std::mutex mutex_;
    mutable Resolver resolve_;  // emptied once it has answered
    mutable std::optional<WinePrefix> prefix_;
};

}  // namespace nimbo::platform
