#include "stores/wine_prefixes.hpp"

// Windows runs Windows programs itself: no store keeps a Wine prefix for it.
namespace nimbo::stores {

std::vector<platform::WinePrefix> find_wine_prefixes(const WinePrefixSearch&) {
    return {};
}

std::optional<platform::WinePrefix> wine_prefix_at(const std::filesystem::path&) {
    return std::nullopt;
}

}  // namespace nimbo::stores
