#include "platform/linux/files.hpp"

#include <cstdlib>
#include <system_error>

#include "base/product.hpp"
#include "platform/linux/launcher_directory.hpp"
#include "platform/linux/work_folder.hpp"

namespace nimbo::platform::linux_edition {

std::expected<std::filesystem::path, OsError> LinuxFiles::executable_path() const {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::unexpected(os_error_from(error));
    }
    return path;
}

std::filesystem::path LinuxFiles::temp_dir() const {
    const char* tmpdir = std::getenv("TMPDIR");
    return (tmpdir != nullptr && *tmpdir != '\0') ? std::filesystem::path(tmpdir)
                                                  : std::filesystem::path("/tmp");
}

std::expected<std::filesystem::path, OsError> LinuxFiles::launcher_directory(
    const std::filesystem::path& executable_folder) const {
    return resolve_launcher_directory(executable_folder, data_home_from_environment());
}

std::expected<std::filesystem::path, OsError> LinuxFiles::work_dir() const {
    return resolve_work_folder(cache_home_from_environment());
}

std::expected<ViewFolders, OsError> LinuxFiles::view_folders() const {
    auto data = user_data_folder(data_home_from_environment());
    if (!data) {
        return std::unexpected(data.error());
    }
    auto cache = work_dir();
    if (!cache) {
        return std::unexpected(cache.error());
    }
    return ViewFolders{*data / std::string(base::identifier), *cache};
}

}  // namespace nimbo::platform::linux_edition
