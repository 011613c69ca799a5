#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/os_error.hpp"

namespace nimbo::platform::linux_edition {

// Where the user's cache folder is: $XDG_CACHE_HOME when it is an absolute
// path, else $HOME/.cache.
struct CacheHome {
    std::optional<std::string> xdg_cache_home;
    std::optional<std::string> home;
};

CacheHome cache_home_from_environment();

// <cache folder>/<identifier>, made on demand with mode 0700. One that is a
// link, not a folder, another user's, or open to the group or to others is
// refused rather than used: its files could be read or replaced by others.
std::expected<std::filesystem::path, OsError> resolve_work_folder(const CacheHome& cache_home);

}  // namespace nimbo::platform::linux_edition
