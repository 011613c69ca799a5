#include "platform/linux/files.hpp"

#include <cstdlib>
#include <system_error>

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

}  // namespace nimbo::platform::linux_edition
