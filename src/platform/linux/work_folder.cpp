#include "platform/linux/work_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/product.hpp"
#include "platform/linux/environment.hpp"

namespace nimbo::platform::linux_edition {
namespace {

std::expected<std::filesystem::path, OsError> cache_folder(const CacheHome& cache_home) {
    // A relative $XDG_CACHE_HOME is invalid by the base-directory rules.
    if (cache_home.xdg_cache_home &&
        std::filesystem::path(*cache_home.xdg_cache_home).is_absolute()) {
        return std::filesystem::path(*cache_home.xdg_cache_home);
    }
    if (cache_home.home && std::filesystem::path(*cache_home.home).is_absolute()) {
        return std::filesystem::path(*cache_home.home) / ".cache";
    }
    return std::unexpected(OsError{ENOENT, "neither XDG_CACHE_HOME nor HOME names a folder"});
}

// Checks the folder through a descriptor that did not follow a link, so the
// answer is about the folder itself. A folder of ours that others may enter
// is closed to them: WebKit makes the same folder for its cache with the
// usual 0755 before any install runs.
std::expected<void, OsError> make_private(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return std::unexpected(last_os_error());
    }
    struct stat status {};
    int result = ::fstat(descriptor, &status);
    if (result == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0) {
        result = ::fchmod(descriptor, status.st_mode & 0700);
    }
    const int saved_errno = errno;
    ::close(descriptor);
    if (result != 0) {
        return std::unexpected(os_error_from_errno(saved_errno));
    }
    if (status.st_uid != ::geteuid()) {
        return std::unexpected(OsError{EPERM, folder.string() + " belongs to another user"});
    }
    return {};
}

}  // namespace

CacheHome cache_home_from_environment() {
    return {environment_value("XDG_CACHE_HOME"), environment_value("HOME")};
}

std::expected<std::filesystem::path, OsError> resolve_work_folder(const CacheHome& cache_home) {
    auto base = cache_folder(cache_home);
    if (!base) {
        return std::unexpected(base.error());
    }
    std::error_code error;
    std::filesystem::create_directories(*base, error);
    if (error) {
        return std::unexpected(os_error_from(error));
    }
    const auto folder = *base / std::string(base::identifier);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(last_os_error());
    }
    if (auto checked = make_private(folder); !checked) {
        return std::unexpected(checked.error());
    }
    return folder;
}

}  // namespace nimbo::platform::linux_edition
