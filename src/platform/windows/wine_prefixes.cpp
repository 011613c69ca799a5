#include "platform/wine_prefixes.hpp"

// Windows runs Windows programs itself: there is no prefix to look into.
namespace nimbo::platform {

bool edition_uses_wine() {
    return false;
}

bool prefix_owned_by_other_user(const std::filesystem::path&) {
    return false;
}

std::unique_ptr<PrefixView> view_prefix(const std::filesystem::path&) {
    return nullptr;
}

}  // namespace nimbo::platform
