/*
 * Turns what a store recorded of a prefix into a finished list entry. The folder is checked first
 * and replaced by its accepted path, then the entry gets its display name and the Flatpak
 * application it belongs to, taken from the record or worked out from where the folder or its Wine
 * lies. Callers that have checked the folder themselves use make_prefix directly; the others go
 * through add_prefix, which drops a refused folder silently.
 */
#include "stores/linux/prefix_maker.hpp"

#include <system_error>

#include "stores/folders.hpp"

namespace nimbo::stores::linux_edition {
namespace fs = std::filesystem;

namespace {

// The first component of `path` below `folder`, when it lies below it.
std::optional<std::string> component_below(const fs::path& folder, const fs::path& path) {
    const fs::path relative = path.lexically_relative(folder);
    // For the folder /h/.var/app, the path /h/.var/app/org.x/data gives "org.x/data" and so
    // "org.x". The folder itself gives ".", a path beside it starts with "..", and paths that
    // cannot be related give an empty result.
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") {
        return std::nullopt;
    }
    return relative.begin()->string();
}

}  // namespace

std::optional<fs::path> acceptable_prefix(const fs::path& folder) {
    auto path = checked_folder(folder);
    std::error_code error;
    // Either sign is enough. The error_code overloads make an unreadable entry count as absent
    // instead of throwing.
    if (!path || (!fs::is_directory(*path / "drive_c", error) &&
                  !fs::is_regular_file(*path / "system.reg", error))) {
        return std::nullopt;
    }
    // Wine's own rule: it runs in no prefix of another user's.
    if (platform::prefix_owned_by_other_user(*path)) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> flatpak_app_of(const WineHome& home, const fs::path& path) {
    // A bare "wine" is looked up in PATH, so resolving it against the working folder would say
    // nothing about where it lies.
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    const fs::path apps = home.home / ".var" / "app";
    std::error_code error;
    const fs::path real_apps = fs::weakly_canonical(apps, error);
    const fs::path real_path = fs::weakly_canonical(path, error);
    // The path is tried as spelled and then with links resolved on both sides, so a link from
    // outside into an application's folder is recognised too. A failed resolution leaves an empty
    // path, which is skipped.
    for (const auto& [folder, inside] :
         {std::pair{apps, path.lexically_normal()}, std::pair{real_apps, real_path}}) {
        if (folder.empty() || inside.empty()) {
            continue;
        }
        if (auto app = component_below(folder, inside)) {
            return app;
        }
    }
    return std::nullopt;
}

platform::WinePrefix make_prefix(const WineHome& home, StorePrefix record) {
    platform::WineCommand& wine = record.wine.command;
    // The name and the application are worked out before the return moves the folder and the
    // command out of the record. Without a name, /opt/w/bin/wine64 is shown as "wine64".
    std::string name = record.wine.name ? std::move(*record.wine.name)
                                        : fs::path(wine.program).filename().string();
    std::string app(record.flatpak_app);
    if (app.empty()) {
        app = flatpak_app_of(home, record.folder)
                  .or_else([&] { return flatpak_app_of(home, wine.program); })
                  .value_or("");
    }
    return {std::move(record.folder), record.store,          std::move(name),
            std::move(wine),          record.store_has_game, std::move(app)};
}

void add_prefix(std::vector<platform::WinePrefix>& found, const WineHome& home,
                StorePrefix record) {
    if (auto path = acceptable_prefix(record.folder)) {
        record.folder = std::move(*path);
        found.push_back(make_prefix(home, std::move(record)));
    }
}

StoreWine runner_or_default(const WineHome& home, const fs::path& runners,
                            const std::optional<std::string>& name) {
    // The name becomes a path component, so one like "../x" must not lead out of the runners
    // folder.
    if (name && is_plain_name(*name)) {
        const auto wine = runners / *name / "bin" / "wine";
        std::error_code error;
        if (fs::is_regular_file(wine, error)) {
            return {{wine.string(), {}, {}}, *name};
        }
    }
    return {default_wine(home)};
}

}  // namespace nimbo::stores::linux_edition
