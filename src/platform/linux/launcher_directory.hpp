#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/os_error.hpp"

namespace nimbo::platform::linux_edition {

// The name of the launcher's folder under the user's data folder.
inline constexpr std::string_view data_folder_name = "nimbo-launcher";

// Where the user's data folder is: $XDG_DATA_HOME when it is an absolute
// path, else $HOME/.local/share.
struct DataHome {
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
};

DataHome data_home_from_environment();

// The user's data folder itself.
std::expected<std::filesystem::path, OsError> user_data_folder(const DataHome& data_home);

// A launcher run from a folder it may write to (a build folder, an unpacked
// archive) keeps its files beside itself, as on Windows. An installed one
// (/usr/bin) keeps them in <data folder>/nimbo-launcher, made on demand and
// private to the user (0700).
std::expected<std::filesystem::path, OsError> resolve_launcher_directory(
    const std::filesystem::path& executable_folder, const DataHome& data_home);

}  // namespace nimbo::platform::linux_edition
