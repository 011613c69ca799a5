#include "platform/linux/launcher_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/linux/environment.hpp"

namespace nimbo::platform::linux_edition {
std::expected<std::filesystem::path, OsError> user_data_folder(const DataHome& data_home) {
    // A relative $XDG_DATA_HOME is invalid by the base-directory rules and
    // would land the files wherever the launcher happened to be started.
    if (data_home.xdg_data_home && std::filesystem::path(*data_home.xdg_data_home).is_absolute()) {
        return std::filesystem::path(*data_home.xdg_data_home);
    }
    if (data_home.home && std::filesystem::path(*data_home.home).is_absolute()) {
        return std::filesystem::path(*data_home.home) / ".local" / "share";
    }
    return std::unexpected(OsError{ENOENT, "neither XDG_DATA_HOME nor HOME names a folder"});
}

namespace {

std::expected<void, OsError> make_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) {
        return std::unexpected(os_error_from(error));
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(last_os_error());
    }
    if (!std::filesystem::is_directory(folder, error)) {
        return std::unexpected(os_error_from_errno(ENOTDIR));
    }
    return {};
}

}  // namespace

DataHome data_home_from_environment() {
    return {environment_value("XDG_DATA_HOME"), environment_value("HOME")};
}

std::expected<std::filesystem::path, OsError> resolve_launcher_directory(
    const std::filesystem::path& executable_folder, const DataHome& data_home) {
    // access() asks for the real user's rights and sees read-only mounts.
    if (::access(executable_folder.c_str(), W_OK) == 0) {
        return executable_folder;
    }
    auto base = user_data_folder(data_home);
    if (!base) {
        return std::unexpected(base.error());
    }
    auto folder = *base / data_folder_name;
    if (auto made = make_private_folder(folder); !made) {
        return std::unexpected(made.error());
    }
    return folder;
}

}  // namespace nimbo::platform::linux_edition
