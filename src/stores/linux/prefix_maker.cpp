#include "stores/linux/prefix_maker.hpp"

#include <system_error>

#include "stores/folders.hpp"

namespace nimbo::stores::linux_edition {
namespace fs = std::filesystem;

std::optional<fs::path> acceptable_prefix(const fs::path& folder) {
    auto path = checked_folder(folder);
    std::error_code error;
    if (!path || (!fs::is_directory(*path / "drive_c", error) &&
                  !fs::is_regular_file(*path / "system.reg", error))) {
        return std::nullopt;
    }
    return path;
}

platform::WinePrefix make_prefix(fs::path path, platform::WineStore store,
                                 platform::WineCommand wine, std::optional<std::string> wine_name,
                                 bool store_has_game) {
    std::string name =
        wine_name ? std::move(*wine_name) : fs::path(wine.program).filename().string();
    return {std::move(path), store, std::move(name), std::move(wine), store_has_game};
}

void add_prefix(std::vector<platform::WinePrefix>& found, const fs::path& folder,
                platform::WineStore store, platform::WineCommand wine,
                std::optional<std::string> wine_name, bool store_has_game) {
    if (auto path = acceptable_prefix(folder)) {
        found.push_back(make_prefix(std::move(*path), store, std::move(wine), std::move(wine_name),
                                    store_has_game));
    }
}

std::optional<fs::path> runner_wine(const fs::path& runner_folder) {
    const auto wine = runner_folder / "bin" / "wine";
    std::error_code error;
    if (fs::is_regular_file(wine, error)) {
        return wine;
    }
    return std::nullopt;
}

}  // namespace nimbo::stores::linux_edition
